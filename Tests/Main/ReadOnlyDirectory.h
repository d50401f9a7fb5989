#pragma once

// A directory that cannot be written, for the tests of code that writes files there: while a
// ReadOnlyDirectory lives, the directory has no write permission, and nothing can be created,
// renamed or removed in it (EACCES, where a read-only disk answers EROFS by the same road). Root
// ignores permissions, so a test running as root does its file work meanwhile as an unprivileged
// user: the file-system user of the thread that made the value, which is the only thread held
// to it. Everything comes back when it goes.
//
//     ReadOnlyDirectory readOnly(temporary.directory());
//     EXPECT_FALSE(defaults.setText("key", "value"));

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace corvaline::testing {

class ReadOnlyDirectory final {
public:
    explicit ReadOnlyDirectory(std::filesystem::path directory) : directory_(std::move(directory)) {
        struct stat status {};
        EXPECT_EQ(::stat(directory_.c_str(), &status), 0) << directory_;
        previousMode_ = status.st_mode & 07777;
        EXPECT_EQ(::chmod(directory_.c_str(), previousMode_ & ~mode_t{0222}), 0);
        if (::geteuid() == 0) {
            // Leaving file-system user 0 drops the capability to override permissions.
            previousFileSystemUser_ = static_cast<uid_t>(::setfsuid(unprivilegedUser));
            EXPECT_EQ(static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))), unprivilegedUser);
        }
    }
    ~ReadOnlyDirectory() {
        if (previousFileSystemUser_) ::setfsuid(*previousFileSystemUser_);
        ::chmod(directory_.c_str(), previousMode_);
    }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

private:
    static constexpr uid_t unprivilegedUser = 65534;  // nobody
    std::filesystem::path directory_;
    mode_t previousMode_ = 0;
    std::optional<uid_t> previousFileSystemUser_;
};

}  // namespace corvaline::testing
