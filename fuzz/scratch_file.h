// The readers of pictures and videos take a path: each fuzz input is written to one scratch file
// per process, in memory when /dev/shm is there, and read back from it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantorel::fuzz {

// A path of this process's own in a scratch folder, ending in `suffix`.
inline std::string ScratchPath(const std::string& suffix) {
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vantorel-fuzz-" +
           std::to_string(::getpid()) + suffix;
}

// Writes `size` bytes at `data` to `path`, replacing it; a failure ends the run, since every
// later input would test nothing.
inline void WriteScratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

// Removes a scratch file when the process ends normally.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& suffix) : path_(ScratchPath(suffix)) {}
    ~ScratchFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }
    void Write(const std::uint8_t* data, std::size_t size) const {
        WriteScratch(path_, data, size);
    }

  private:
    std::string path_;
};

}  // namespace vantorel::fuzz
