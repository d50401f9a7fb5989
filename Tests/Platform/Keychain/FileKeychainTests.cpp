#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/Keychain/FileKeychain.h"
#include "Tests/Main/DiskFullInjection.h"

namespace corvaline::keychain {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

class FileKeychainTests : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("corvaline-keychain-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        directory = root / "corvaline" / "keychain";
    }
    void TearDown() override { fs::remove_all(root); }

    GenericPasswordQuery query(std::string account) const {
        return GenericPasswordQuery{.service = "com.corvaline.backend.identity", .account = std::move(account), .allowsAuthenticationUI = false};
    }
    static ItemAttributes attributes(std::string data,
                                     ItemAccessibility accessibility = ItemAccessibility::afterFirstUnlockThisDeviceOnly) {
        return ItemAttributes{.valueData = std::move(data), .accessibility = accessibility};
    }

    fs::path root;
    fs::path directory;
};

TEST_F(FileKeychainTests, ItemsLiveInPrivateFilesOfAPrivateDirectory) {
    FileKeychain keychain(directory, "device-a");
    EXPECT_EQ(keychain.copyMatching(query("install")).status, errSecItemNotFound);
    ASSERT_EQ(keychain.add(query("install"), attributes("{\"secret\":1}")), errSecSuccess);

    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(directory.parent_path()), 0700u);
    const fs::path item = keychain.itemPath("com.corvaline.backend.identity", "install");
    EXPECT_EQ(item.parent_path(), directory);
    EXPECT_EQ(modeOf(item), 0600u);
    // The access class is recorded next to the data.
    const auto file = nlohmann::json::parse(contentsOf(item));
    EXPECT_EQ(file["accessibility"], "afterFirstUnlockThisDeviceOnly");
    EXPECT_EQ(file["account"], "install");

    EXPECT_EQ(keychain.copyMatching(query("install")), (CopyResult{.status = errSecSuccess, .data = "{\"secret\":1}"}));
}

TEST_F(FileKeychainTests, AMissingDataHomeIsCreated) {
    FileKeychain keychain(root / "fresh-account" / ".local" / "share" / "corvaline" / "keychain", "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("data")), errSecSuccess);
    EXPECT_EQ(keychain.copyMatching(query("install")).data, "data");
    EXPECT_EQ(modeOf(keychain.directory()), 0700u);
}

TEST_F(FileKeychainTests, AddRefusesAnExistingItemAndUpdateReplacesItWhole) {
    FileKeychain keychain(directory, "device-a");
    EXPECT_EQ(keychain.update(query("install"), attributes("new")), errSecItemNotFound);
    ASSERT_EQ(keychain.add(query("install"), attributes("first")), errSecSuccess);
    EXPECT_EQ(keychain.add(query("install"), attributes("second")), errSecDuplicateItem);
    EXPECT_EQ(keychain.copyMatching(query("install")).data, "first");

    ASSERT_EQ(keychain.update(query("install"), attributes("replaced", ItemAccessibility::afterFirstUnlock)), errSecSuccess);
    EXPECT_EQ(keychain.copyMatching(query("install")).data, "replaced");
    const fs::path item = keychain.itemPath("com.corvaline.backend.identity", "install");
    EXPECT_EQ(nlohmann::json::parse(contentsOf(item))["accessibility"], "afterFirstUnlock");
    EXPECT_EQ(modeOf(item), 0600u);
    // Written beside and renamed over: nothing but the item is left in the directory.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        ++files;
        EXPECT_EQ(entry.path(), item);
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(FileKeychainTests, AccountsAndServicesAreKeptApart) {
    FileKeychain keychain(directory, "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("production")), errSecSuccess);
    ASSERT_EQ(keychain.add(query("install-0123456789abcdef"), attributes("staging")), errSecSuccess);
    auto otherService = query("install");
    otherService.service = "com.corvaline.other";
    ASSERT_EQ(keychain.add(otherService, attributes("other")), errSecSuccess);
    // Names that look like paths stay inside the directory.
    ASSERT_EQ(keychain.add(query("../../escape"), attributes("escape")), errSecSuccess);

    EXPECT_EQ(keychain.copyMatching(query("install")).data, "production");
    EXPECT_EQ(keychain.copyMatching(query("install-0123456789abcdef")).data, "staging");
    EXPECT_EQ(keychain.copyMatching(otherService).data, "other");
    EXPECT_EQ(keychain.copyMatching(query("../../escape")).data, "escape");
    EXPECT_FALSE(fs::exists(root / "escape"));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 4);
}

TEST_F(FileKeychainTests, ThisDeviceOnlyItemsDoNotReadOnAnotherDevice) {
    FileKeychain here(directory, "device-a");
    ASSERT_EQ(here.add(query("bound"), attributes("bound", ItemAccessibility::afterFirstUnlockThisDeviceOnly)), errSecSuccess);
    ASSERT_EQ(here.add(query("portable"), attributes("portable", ItemAccessibility::afterFirstUnlock)), errSecSuccess);

    FileKeychain elsewhere(directory, "device-b");  // the same files, carried to another machine
    EXPECT_EQ(elsewhere.copyMatching(query("bound")).status, errSecItemNotFound);
    EXPECT_EQ(elsewhere.copyMatching(query("portable")).data, "portable");
    EXPECT_EQ(elsewhere.update(query("bound"), attributes("x")), errSecItemNotFound);
    // The other device may create its own item under the name; the original device then no longer finds one.
    EXPECT_EQ(elsewhere.add(query("bound"), attributes("theirs")), errSecSuccess);
    EXPECT_EQ(elsewhere.copyMatching(query("bound")).data, "theirs");
    EXPECT_EQ(here.copyMatching(query("bound")).status, errSecItemNotFound);
}

TEST_F(FileKeychainTests, ALooseDirectoryIsTightenedAndUnsafeItemFilesAreRefused) {
    fs::create_directories(directory);
    ::chmod(directory.c_str(), 0755);
    FileKeychain keychain(directory, "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("data")), errSecSuccess);
    EXPECT_EQ(modeOf(directory), 0700u);

    // An item file replaced by a link is not followed.
    const fs::path item = keychain.itemPath("com.corvaline.backend.identity", "install");
    const fs::path target = root / "elsewhere";
    fs::rename(item, target);
    fs::create_symlink(target, item);
    EXPECT_EQ(keychain.copyMatching(query("install")).status, errSecIO);
}

TEST_F(FileKeychainTests, WhatIsNoRegularFileInAnItemsPlaceIsRefusedWithoutWaiting) {
    FileKeychain keychain(directory, "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("data")), errSecSuccess);
    const fs::path item = keychain.itemPath("com.corvaline.backend.identity", "install");
    fs::remove(item);
    // A FIFO without a writer: reading it as a file would wait for ever.
    ASSERT_EQ(::mkfifo(item.c_str(), 0600), 0);
    EXPECT_EQ(keychain.copyMatching(query("install")).status, errSecIO);
    EXPECT_EQ(keychain.update(query("install"), attributes("x")), errSecIO);
    EXPECT_EQ(keychain.add(query("install"), attributes("x")), errSecIO);
    fs::remove(item);
    fs::create_directory(item);
    EXPECT_EQ(keychain.copyMatching(query("install")).status, errSecIO);
    EXPECT_TRUE(fs::is_directory(item)) << "left as it is";
}

TEST_F(FileKeychainTests, OpeningRemovesTheTemporariesOfWritesCutShortAndNothingElse) {
    std::string itemName;
    {
        FileKeychain keychain(directory, "device-a");
        ASSERT_EQ(keychain.add(query("install"), attributes("new secret")), errSecSuccess);
        itemName = keychain.itemPath("com.corvaline.backend.identity", "install").filename().string();
    }
    // Leftovers as writes name them now and as they were named before, each a whole item.
    const std::string leftovers[] = {"." + itemName + ".Qw3rTy", "." + itemName + ".0123456789abcdef.tmp"};
    const std::string others[] = {"notes.txt", ".notes.txt.Qw3rTy", "." + itemName + ".0123456789abcdef.bak",
                                  ".0123." + std::string("item.Qw3rTy")};
    for (const auto& name : leftovers) std::ofstream(directory / name) << "{\"data\":\"an old secret\"}";
    for (const auto& name : others) std::ofstream(directory / name) << "kept";

    FileKeychain reopened(directory, "device-a");
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(directory / name)) << name;
    for (const auto& name : others) EXPECT_TRUE(fs::exists(directory / name)) << name;
    EXPECT_EQ(reopened.copyMatching(query("install")).data, "new secret");
}

TEST_F(FileKeychainTests, ACorruptItemReadsAsDecodeFailureAndIsRepairedByUpdate) {
    FileKeychain keychain(directory, "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("data")), errSecSuccess);
    std::ofstream(keychain.itemPath("com.corvaline.backend.identity", "install"), std::ios::trunc) << "{not json";
    EXPECT_EQ(keychain.copyMatching(query("install")).status, errSecDecode);
    EXPECT_EQ(keychain.add(query("install"), attributes("again")), errSecDuplicateItem);
    EXPECT_EQ(keychain.update(query("install"), attributes("repaired")), errSecSuccess);
    EXPECT_EQ(keychain.copyMatching(query("install")).data, "repaired");
}

TEST(FileKeychainDirectoryTests, LivesUnderTheUsersDataHome) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", "/tmp/corvaline-data-home", 1);
    EXPECT_EQ(FileKeychain::defaultDirectory(), fs::path("/tmp/corvaline-data-home/corvaline/keychain"));
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_NE(FileKeychain::defaultDirectory().string().find(".local/share/corvaline/keychain"), std::string::npos);
    if (previous) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace corvaline::keychain

namespace corvaline::keychain {
namespace CORVALINE_FILE_LOCAL {

TEST_F(FileKeychainTests, AnItemFileOfAnotherOwnerOrModeIsNeitherReadNorReplaced) {
    FileKeychain keychain(directory, "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("data")), errSecSuccess);
    const fs::path item = keychain.itemPath("com.corvaline.backend.identity", "install");
    const std::string stored = contentsOf(item);

    const auto expectRefusedAndUntouched = [&] {
        EXPECT_EQ(keychain.copyMatching(query("install")).status, errSecIO);
        EXPECT_EQ(keychain.update(query("install"), attributes("replacement")), errSecIO);
        EXPECT_EQ(keychain.add(query("install"), attributes("replacement")), errSecIO);
        EXPECT_EQ(contentsOf(item), stored);
    };
    for (mode_t mode : {0640, 0604, 0660, 0666}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(item.c_str(), mode), 0);
        expectRefusedAndUntouched();
        EXPECT_EQ(modeOf(item), mode);
    }
    ASSERT_EQ(::chmod(item.c_str(), 0600), 0);
    EXPECT_EQ(keychain.copyMatching(query("install")).data, "data");

    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to another owner needs root";
    ASSERT_EQ(::chown(item.c_str(), 1, 1), 0);
    expectRefusedAndUntouched();
}

TEST_F(FileKeychainTests, AFullDiskLeavesTheItemAsItWas) {
    FileKeychain keychain(directory, "device-a");
    ASSERT_EQ(keychain.add(query("install"), attributes("data")), errSecSuccess);
    const fs::path item = keychain.itemPath("com.corvaline.backend.identity", "install");
    const std::string stored = contentsOf(item);
    {
        testing::DiskFullInjection full(stored.size() + 16);
        EXPECT_EQ(keychain.update(query("install"), attributes(std::string(4096, 'k'))), errSecIO);
        EXPECT_EQ(keychain.add(query("other"), attributes(std::string(4096, 'k'))), errSecIO);
    }
    EXPECT_EQ(contentsOf(item), stored);
    EXPECT_EQ(keychain.copyMatching(query("install")).data, "data");
    EXPECT_EQ(keychain.copyMatching(query("other")).status, errSecItemNotFound);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left";
}

}  // namespace
}  // namespace corvaline::keychain
