// Files read whole, and replaced whole through a randomly named temporary file beside them.
#include "sys/wholefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "sys/sys.h"

namespace vantorel::sys {

namespace {

constexpr mode_t kFileMode = 0777;
constexpr int kNameAttempts = 64;

// ".vantorel-" and twelve random hexadecimal digits: short, so that a long destination name
// still leaves room, and recognisable should a crash leave one behind.
std::string temporaryName() {
    std::random_device random;
    std::uint64_t bits = (std::uint64_t(random()) << 32) | random();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".vantorel-";
    for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
    return name;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sys::PathError("open", path, errno);
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            content.clear();
            return sys::PathError("read", path, err);
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return "";
}

FileReplacement::FileReplacement(std::string path) : path_(std::move(path)) {
    const std::string dir = sys::Dir(path_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        tmpPath_ = dir + "/" + temporaryName();
        fd_ = ::open(tmpPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd_ >= 0) return;
        if (errno != EEXIST) break;
    }
    const int err = errno;
    tmpPath_.clear();
    error_ = sys::PathError("write", path_, err);
}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::Write(std::string_view data) {
    if (fd_ < 0) return false;
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FileReplacement::Commit() {
    if (fd_ < 0) return error_;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(errno);
    } else if (::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
        fail(errno);
    } else {
        tmpPath_.clear();
    }
    return error_;
}

void FileReplacement::fail(int err) {
    if (error_.empty()) error_ = sys::PathError("write", path_, err);
    discard();
}

void FileReplacement::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmpPath_.empty()) ::unlink(tmpPath_.c_str());
    tmpPath_.clear();
}

std::string ReplaceFile(const std::string& path, std::string_view data) {
    FileReplacement out(path);
    out.Write(data);
    return out.Commit();
}

}  // namespace vantorel::sys
