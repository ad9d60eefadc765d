// Files read whole, and replaced whole through a randomly named temporary file beside them.
#include "sys/wholefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/sys.h"

namespace vantorel::sys {

std::string ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sys::PathError("open", path, errno);
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Opening a folder read-only succeeds and only the read fails, so a folder is reported
        // here as a "read" error.
        if (n < 0) {
            // close may overwrite errno, so it is kept for the message.
            const int err = errno;
            ::close(fd);
            // Drops the chunks already appended, so a failed read leaves no partial text.
            content.clear();
            return sys::PathError("read", path, err);
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return "";
}

}  // namespace vantorel::sys
