// Files read and written whole; a write goes to a unique temporary file beside the file, which is
// renamed over it at the end, so nobody ever sees half a file and a failure leaves nothing behind.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::sys {

// Reads the whole file at `path` into `content`. Returns an error text ("open PATH: ...",
// "read PATH: ...", a folder included), empty on success; `content` is then empty. Never ends
// the program.
std::string ReadWholeFile(const std::string& path, std::string& content);

// One replacement of the file at `path`. Invariant: until Commit succeeds the file at `path` is
// untouched and the temporary file is removed when the object goes away. Not shared between
// threads; any number of replacements (of different paths or of the same one) may run at once.
class FileReplacement {
  public:
    // Creates a temporary file with a fresh name in the folder of `path` (mode 0777 before the
    // umask, like every file the program writes). On failure `error()` says why and the other
    // operations do nothing.
    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends `data` to the temporary file. Returns false, with `error()` set, once any write
    // has failed.
    bool Write(std::string_view data);

    // Closes the temporary file and renames it to `path`, replacing what was there. Returns an
    // error text ("write PATH: ..."), empty on success; after a failure nothing of the
    // temporary file remains and `path` is unchanged.
    std::string Commit();

    // The first failure of this replacement, empty while all went well.
    const std::string& error() const { return error_; }

  private:
    void fail(int err);
    void discard();

    std::string path_;
    std::string tmpPath_;
    int fd_ = -1;
    std::string error_;
};

// Writes `data` as the whole content of `path` through a FileReplacement. Returns an error
// text, empty on success. Never ends the program.
std::string ReplaceFile(const std::string& path, std::string_view data);

}  // namespace vantorel::sys
