#pragma once

// A user-defaults domain in a private temporary directory that goes away with this value:
// what tests use in place of the standard domain.
//
//     TemporaryUserDefaults temporary;
//     auto store = ProductivityStatsStore::make(temporary.defaults(), calendar);
//     auto reopened = temporary.reopen();   // a second view of the same file, read afresh

#include <filesystem>
#include <memory>

#include "Platform/Preferences/UserDefaults.h"

namespace corvaline {

class TemporaryUserDefaults final {
public:
    TemporaryUserDefaults();
    ~TemporaryUserDefaults();
    TemporaryUserDefaults(const TemporaryUserDefaults&) = delete;
    TemporaryUserDefaults& operator=(const TemporaryUserDefaults&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    // Opens the same domain again, reading what was written so far.
    std::shared_ptr<UserDefaults> reopen() const;

private:
    std::filesystem::path directory_;
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace corvaline
