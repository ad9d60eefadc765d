// The location stripper on any file, named as a picture and as an SVG drawing (which it knows
// by name). When it publishes a copy, that copy must hold nothing left to remove: stripping it
// again gives it back byte for byte.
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

// The scratch files of one round: the input, its copy and the copy of that, all named alike.
struct Round {
    vantorel::fuzz::ScratchFile source;
    vantorel::fuzz::ScratchFile copy;
    vantorel::fuzz::ScratchFile again;
};

void checkFixedPoint(const Round& round, const std::uint8_t* data, std::size_t size) {
    round.source.Write(data, size);
    ::unlink(round.copy.path().c_str());
    const std::string& copy = round.copy.path();
    if (!vantorel::mediafile::CopyWithoutLocation(round.source.path(), copy).empty()) return;
    const std::string error = vantorel::mediafile::CopyWithoutLocation(copy, round.again.path());
    if (!error.empty() || readAll(round.again.path()) != readAll(copy)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantorel::fuzz::ScratchFile;
    static const Round picture{ScratchFile(".source"), ScratchFile(".copy"), ScratchFile(".again")};
    static const Round drawing{ScratchFile(".source.svg"), ScratchFile(".copy.svg"),
                               ScratchFile(".again.svg")};
    checkFixedPoint(picture, data, size);
    checkFixedPoint(drawing, data, size);
    return 0;
}
