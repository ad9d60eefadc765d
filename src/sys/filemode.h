// Writing a file with the mode that says who may read it.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::sys {

// Who may read a file that WriteFileFor writes.
enum class FileAccess {
    Keep,       // a new file gets mode 0666 before the umask, an existing one keeps its mode
    OwnerOnly,  // mode 0600, set before any of the new content is written
    Shared,     // as Keep, but an owner-only file is made anew with a new file's mode
};

// Writes `data` to `path` as WriteFile does (creating it or writing over its
// content), with the mode `access` says. Returns an error text, empty on
// success.
[[nodiscard]] std::string WriteFileFor(const std::string& path, std::string_view data,
                                       FileAccess access);

}  // namespace vantorel::sys
