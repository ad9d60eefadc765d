// Positional reads from a file descriptor or a memory view, and a buffered cursor over them.
#include "mediafile/bytesource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "sys/sys.h"

namespace vantorel::mediafile {

namespace {

// What a cursor reads at once.
constexpr std::size_t kCursorBuffer = std::size_t{64} << 10;

}  // namespace

// Each round moves the earlier bytes up by eight bits, so the bytes 00 00 01 02 with a count of 4
// give 0x0102, or 258. The cast to an unsigned byte matters where char is signed: 0x80 would
// otherwise widen to a negative number and set all the higher bits.
std::uint64_t BigEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

ByteSource ByteSource::OpenFile(const std::string& path) {
    return ByteSource(path);
}

ByteSource ByteSource::InMemory(std::string_view bytes) {
    return ByteSource(bytes);
}

// opened_ turns true only on the last line, so after any early return readAt answers false. A
// descriptor that was opened before a later check failed is still closed by the destructor.
ByteSource::ByteSource(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) {
        error = sys::PathError("open", path, errno);
        return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        error = sys::PathError("read", path, errno);
        return;
    }
    // Opening a folder read-only succeeds, so it has to be turned away here rather than at the
    // first read.
    if (S_ISDIR(st.st_mode)) {
        error = sys::PathError("read", path, EISDIR);
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    opened_ = true;
}

ByteSource::ByteSource(std::string_view bytes)
    : memory_(bytes), size_(bytes.size()), opened_(true) {}

ByteSource::~ByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool ByteSource::readAt(std::uint64_t offset, std::size_t n, std::string& out) {
    out.clear();
    if (!opened_) return false;
    if (offset >= size_) return true;
    // The offset is below size_ here, so the subtraction cannot wrap: with 100 bytes, offset 90
    // and n 64, n becomes 10.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    if (fd_ < 0) {
        out.assign(memory_.substr(static_cast<std::size_t>(offset), n));
        return true;
    }
    out.resize(n);
    std::size_t done = 0;
    // pread may deliver less than asked without being at the end, so the loop goes on from what it
    // has; an interrupted call is simply repeated.
    while (done < n) {
        const ssize_t r =
            ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = sys::PathError("read", path_, errno);
            out.clear();
            return false;
        }
        if (r == 0) break;  // the file shrank since it was opened
        done += static_cast<std::size_t>(r);
    }
    out.resize(done);
    return true;
}

ByteCursor::ByteCursor(ByteSource& source, std::uint64_t offset)
    : source_(source), bufferStart_(offset), offset_(offset) {}

bool ByteCursor::fill() {
    // The buffer starts empty, so the first call always reads. After a failed read readAt has
    // emptied it too, and the next call tries again.
    if (offset_ >= bufferStart_ && offset_ - bufferStart_ < buffer_.size()) return true;
    bufferStart_ = offset_;
    return source_.readAt(offset_, kCursorBuffer, buffer_) && !buffer_.empty();
}

int ByteCursor::byte() {
    if (!fill()) return -1;
    return static_cast<std::uint8_t>(buffer_[static_cast<std::size_t>(offset_++ - bufferStart_)]);
}

// When this returns false, the bytes before the end may already be in `out` and the cursor has
// moved past them.
bool ByteCursor::read(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        if (!fill()) return false;
        const auto at = static_cast<std::size_t>(offset_ - bufferStart_);
        const std::size_t take = std::min(n, buffer_.size() - at);
        std::memcpy(out, buffer_.data() + at, take);
        out += take;
        n -= take;
        offset_ += take;
    }
    return true;
}

bool ByteCursor::find(std::uint8_t value) {
    const char wanted = static_cast<char>(value);
    while (fill()) {
        const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(offset_ - bufferStart_);
        const auto hit = std::find(from, buffer_.end(), wanted);
        // Without a hit this moves to the end of the buffer, which makes the next fill load the
        // bytes that follow.
        offset_ += static_cast<std::uint64_t>(hit - from);
        if (hit != buffer_.end()) return true;
    }
    return false;
}

void ByteCursor::skip(std::uint64_t n) {
    // Stops at the largest offset instead of wrapping round, since a huge length taken from a file
    // could otherwise send a walk back to bytes it has already passed.
    offset_ = n > std::numeric_limits<std::uint64_t>::max() - offset_
                  ? std::numeric_limits<std::uint64_t>::max()
                  : offset_ + n;
}

}  // namespace vantorel::mediafile
