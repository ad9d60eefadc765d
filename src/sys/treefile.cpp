// Reading a file of a tree from elsewhere: links followed only when they resolve inside the
// tree, and reads stopped at a size limit.
#include "sys/treefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "sys/sys.h"

namespace vantorel::sys {

namespace {

// Opens `path` for reading without waiting on a fifo; `follow` says whether a
// final symbolic link is followed.
int openForRead(const std::string& path, bool follow) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    return ::open(path.c_str(), flags);
}

}  // namespace

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return Clean(path);
    return resolved;
}

bool ResolvesInside(const std::string& canonicalRoot, const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return false;
    std::string_view target(resolved);
    std::string_view root(canonicalRoot);
    if (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    if (root == "/") return target.size() > 1;
    return target.size() > root.size() && target.substr(0, root.size()) == root &&
           target[root.size()] == '/';
}

TreeRead ReadTreeText(const std::string& canonicalRoot, const std::string& path, std::size_t limit,
                      std::string& content) {
    content.clear();
    int fd = openForRead(path, false);
    if (fd < 0 && errno == ELOOP) {
        if (!ResolvesInside(canonicalRoot, path)) {
            struct stat st;
            // A dangling link is no file at all.
            return ::stat(path.c_str(), &st) == 0 ? TreeRead::Outside : TreeRead::Missing;
        }
        fd = openForRead(path, true);
    }
    if (fd < 0) return TreeRead::Missing;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TreeRead::Missing;
    }
    if (static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        return TreeRead::TooLarge;
    }
    // The file may grow while it is read: one byte more than the limit tells.
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    while (got < content.size()) {
        ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (got == content.size() && got <= limit) content.resize(std::min(limit + 1, got * 2));
    }
    ::close(fd);
    if (got > limit) {
        content.clear();
        return TreeRead::TooLarge;
    }
    content.resize(got);
    return TreeRead::Read;
}

}  // namespace vantorel::sys
