// An exclusive lock on a folder through flock(2) on the folder itself.
#include "sys/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sys/sys.h"

namespace vantorel::sys {

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<FolderLock> FolderLock::Take(const std::string& folder, bool& busy,
                                           std::string& error) {
    busy = false;
    // The folder itself carries the lock: no file of ours lies in it for a
    // cleaning or a release to meet. Close-on-exec, so that no ffmpeg that
    // outlives the program keeps the folder locked.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = PathError("open", folder, errno);
        return std::nullopt;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            busy = true;
        } else {
            error = PathError("flock", folder, err);
        }
        return std::nullopt;
    }
    return FolderLock(fd);
}

}  // namespace vantorel::sys
