// The user's home folder, as the works folder and the data folder find it.
#pragma once

#include <string>

namespace vantorel::userenv {

// The user's home folder: $HOME, else the password database. Returns false,
// with the reason in `error`, when neither knows it.
[[nodiscard]] bool HomeDir(std::string& home, std::string& error);

}  // namespace vantorel::userenv
