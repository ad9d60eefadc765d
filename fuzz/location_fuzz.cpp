// The location stripper on any file. When it publishes a copy, that copy must hold nothing left
// to remove: stripping it again gives it back byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "mediafile/location.h"
#include "scratch_file.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantorel::fuzz::ScratchFile source(".source");
    static const vantorel::fuzz::ScratchFile copy(".copy");
    static const vantorel::fuzz::ScratchFile again(".again");
    source.Write(data, size);
    ::unlink(copy.path().c_str());
    if (!vantorel::mediafile::CopyWithoutLocation(source.path(), copy.path()).empty()) return 0;
    const std::string error = vantorel::mediafile::CopyWithoutLocation(copy.path(), again.path());
    if (!error.empty() || readAll(again.path()) != readAll(copy.path())) __builtin_trap();
    return 0;
}
