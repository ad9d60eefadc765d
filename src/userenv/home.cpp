// The user's home folder from the environment or the password database.
#include "userenv/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vantorel::userenv {

bool HomeDir(std::string& home, std::string& error) {
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
        return true;
    }
    if (struct passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
        return true;
    }
    error = "$HOME is not defined";
    return false;
}

}  // namespace vantorel::userenv
