// The program's logs are a cache of what the site holds: one that does not
// parse is set aside for inspection and the site is built anew.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::changes {

// Moves the damaged log at `path` to "<name>.damaged" in `keepFolder` (the
// build folder, outside the published site; an earlier copy is replaced) and
// says so on the console with both paths and the reader's `error`. Returns
// the kept copy's path, or the empty text when it could not be moved (the
// damaged file is then removed, so that it is not read again).
std::string SetAsideDamagedLog(const std::string& path, const std::string& keepFolder,
                               std::string_view error);

// True for the names SetAsideDamagedLog gives its copies.
bool IsKeptDamagedLog(std::string_view name);

}  // namespace vantorel::changes
