// A file's text mapped into memory for one front-to-back read; the pages read are let go.
#include "sys/filetext.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/sys.h"

namespace vantorel::sys {

namespace {

// Pages are let go in steps of this size, not one madvise per element.
constexpr std::size_t kReleaseStep = 1 << 20;

}  // namespace

FileText::~FileText() {
    if (map_ != nullptr) ::munmap(map_, mapSize_);
}

bool FileText::Open(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        auto size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL);
            map_ = map;
            mapSize_ = size;
            text_ = std::string_view(static_cast<const char*>(map), size);
            ::close(fd);
            return true;
        }
    }
    ::close(fd);
    ReadFile(path, owned_);
    text_ = owned_;
    return true;
}

void FileText::Release(std::size_t offset) {
    if (map_ == nullptr || offset < released_ + kReleaseStep) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t end = offset / page * page;
    if (end <= released_) return;
    ::madvise(static_cast<char*>(map_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace vantorel::sys
