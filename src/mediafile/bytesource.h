// Bytes of a media file read by position, from disk or from memory, for the readers of this
// module: a reader asks for the headers it walks and skips the rest, so a large video is never
// loaded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::mediafile {

// The number written in `count` (1 to 8) big-endian bytes of `bytes` at `at`; the bytes must be
// there.
std::uint64_t BigEndian(std::string_view bytes, std::size_t at, int count);

// The bytes of an open file, or of a piece of memory, read at any offset. Not copyable; the file
// is closed when the source goes.
class ByteSource {
  public:
    // Opens `path` for reading. On failure `error` says why: "open <path>: <reason>", or
    // "read <path>: <reason>" when its size cannot be read or it is a folder.
    static ByteSource OpenFile(const std::string& path);
    // The bytes `bytes`, which must stay alive while the source is used. Never fails.
    static ByteSource InMemory(std::string_view bytes);

    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // True when the source opened; a memory source always did.
    bool opened() const { return opened_; }
    // The number of bytes: the file's size when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to `n` bytes at `offset` into `out`: fewer near the end, none from it on. False on a
    // read error, with `error` set to "read <path>: <reason>".
    bool readAt(std::uint64_t offset, std::size_t n, std::string& out);

    // Why opening or the last failed read failed; empty otherwise.
    std::string error;

  private:
    explicit ByteSource(const std::string& path);
    explicit ByteSource(std::string_view bytes);

    std::string path_;
    int fd_ = -1;
    std::string_view memory_;
    std::uint64_t size_ = 0;
    bool opened_ = false;
};

// Reads a ByteSource onwards from an offset, a buffer at a time: for walks that look at every
// byte (the scan for JPEG markers) or at many small headers in a row.
// Invariant: the source outlives the cursor.
class ByteCursor {
  public:
    ByteCursor(ByteSource& source, std::uint64_t offset);

    // The offset of the next byte to be read.
    std::uint64_t offset() const { return offset_; }
    // The next byte, or -1 at the end or on a read error (the source's `error` is then set).
    int byte();
    // Exactly `n` bytes into `out`; false at the end or on a read error.
    bool read(std::uint8_t* out, std::size_t n);
    // Moves to the next byte equal to `value` without reading it; false when the end (or a read
    // error) comes first.
    bool find(std::uint8_t value);
    // Moves on by `n` bytes; a move past the end shows at the next read.
    void skip(std::uint64_t n);

  private:
    // Makes the byte at the offset available; false at the end or on a read error.
    bool fill();

    ByteSource& source_;
    std::string buffer_;
    std::uint64_t bufferStart_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace vantorel::mediafile
