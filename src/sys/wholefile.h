// A file read whole, with the reason when it cannot be. (Files are written whole by
// sys::WriteFileAtomic.)
#pragma once

#include <string>

namespace vantorel::sys {

// Reads the whole file at `path` into `content`. Returns an error text ("open PATH: ...",
// "read PATH: ...", a folder included), empty on success; `content` is then empty. Never ends
// the program.
std::string ReadWholeFile(const std::string& path, std::string& content);

}  // namespace vantorel::sys
