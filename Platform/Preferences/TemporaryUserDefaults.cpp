#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvaline {

TemporaryUserDefaults::TemporaryUserDefaults() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-defaults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary defaults directory");
    directory_ = pattern;
    defaults_ = UserDefaults::open(UserDefaults::standardDomain, directory_);
}

TemporaryUserDefaults::~TemporaryUserDefaults() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::shared_ptr<UserDefaults> TemporaryUserDefaults::reopen() const {
    return UserDefaults::open(UserDefaults::standardDomain, directory_);
}

}  // namespace corvaline
