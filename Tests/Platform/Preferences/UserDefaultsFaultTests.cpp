// Domain files that are damaged, unreadable or cannot be written: what the user had stored is
// never lost to them.

#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Tests/Main/DiskFullInjection.h"
#include "Tests/Main/ReadOnlyDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> filesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

fs::path aside(const UserDefaults& defaults, std::string_view suffix = ".unreadable") {
    fs::path path = defaults.filePath();
    path += suffix;
    return path;
}

TEST(UserDefaultsFaults, aFileThatDoesNotReadWholeIsKeptAsideAtTheNextChange) {
    const std::string stored = R"({"Corvaline.onboarding.step": 3, "Corvaline.typingSpeed": 61.5})";
    struct Case {
        const char* what;
        std::string bytes;
        size_t readableKeys;
    };
    const Case cases[] = {
        {"truncated", stored.substr(0, 40), 0},
        {"not JSON", std::string("\x89PNG\r\n\x1a\n\0\0", 10), 0},
        {"JSON but not a domain", "[1, 2, 3]", 0},
        {"empty", "", 0},
        {"an entry of another shape", R"({"kept": 1, "list": [1, 2], "bad": {"data": "zz"}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryUserDefaults temporary;
        write(temporary.defaults()->filePath(), c.bytes);
        auto broken = temporary.reopen();
        EXPECT_EQ(broken->dictionaryRepresentation().size(), c.readableKeys);

        // Reading alone changes nothing on disk.
        EXPECT_EQ(contentsOf(broken->filePath()), c.bytes);
        EXPECT_FALSE(fs::exists(aside(*broken)));

        EXPECT_TRUE(broken->setFlag("flag", true));
        EXPECT_EQ(contentsOf(aside(*broken)), c.bytes);
        auto reopened = temporary.reopen();
        EXPECT_EQ(reopened->flag("flag"), true);
        EXPECT_EQ(reopened->dictionaryRepresentation().size(), c.readableKeys + 1);

        // Kept once: the domain this code wrote is replaced as usual from then on.
        EXPECT_TRUE(broken->setFlag("flag", false));
        EXPECT_EQ(filesIn(temporary.directory()).size(), 2u);
    }
}

TEST(UserDefaultsFaults, anEarlierKeptFileIsNeverReplaced) {
    TemporaryUserDefaults temporary;
    const fs::path path = temporary.defaults()->filePath();
    write(path, "{ first");
    temporary.reopen()->setFlag("a", true);
    write(path, "{ second");
    temporary.reopen()->setFlag("b", true);
    EXPECT_EQ(contentsOf(aside(*temporary.defaults())), "{ first");
    EXPECT_EQ(contentsOf(aside(*temporary.defaults(), ".unreadable.1")), "{ second");
}

TEST(UserDefaultsFaults, aFileThatCannotBeReadIsKeptAsideNotOverwritten) {
    TemporaryUserDefaults temporary;
    const fs::path path = temporary.defaults()->filePath();
    // A read that fails with an I/O error (reading this process's memory at address 0); for a
    // user other than root, a file without read permission too.
    fs::create_symlink("/proc/self/mem", path);
    auto failing = temporary.reopen();
    EXPECT_TRUE(failing->dictionaryRepresentation().empty());
    EXPECT_TRUE(failing->setFlag("flag", true));
    EXPECT_EQ(fs::read_symlink(aside(*failing)), "/proc/self/mem");
    EXPECT_EQ(temporary.reopen()->flag("flag"), true);

    if (::geteuid() == 0) return;  // root reads any file
    fs::remove(path);
    fs::remove(aside(*failing));
    write(path, R"({"secret": 1})");
    ::chmod(path.c_str(), 0);
    auto unreadable = temporary.reopen();
    EXPECT_TRUE(unreadable->setFlag("flag", true));
    ::chmod(aside(*unreadable).c_str(), 0600);
    EXPECT_EQ(contentsOf(aside(*unreadable)), R"({"secret": 1})");
}

TEST(UserDefaultsFaults, aFullDiskLeavesTheFileAsItWasAndTheValueInMemory) {
    TemporaryUserDefaults temporary;
    UserDefaults& defaults = *temporary.defaults();
    std::vector<UserDefaults::WriteFailure> told;
    defaults.setWriteFailureObserver([&](const UserDefaults::WriteFailure& failure) {
        EXPECT_EQ(defaults.writeFailure(), failure) << "told outside the lock";
        told.push_back(failure);
    });
    ASSERT_TRUE(defaults.setText("kept", "before"));
    const std::string before = contentsOf(defaults.filePath());
    {
        testing::DiskFullInjection full(before.size() + 8);
        EXPECT_FALSE(defaults.setText("large", std::string(4096, 'x')));
        EXPECT_FALSE(defaults.removeObject("kept"));
    }
    const UserDefaults::WriteFailure failure{.file = defaults.filePath(), .reason = std::strerror(EFBIG)};
    EXPECT_EQ(told, std::vector{failure}) << "once for the run of failures";
    EXPECT_EQ(defaults.writeFailure(), failure);
    EXPECT_EQ(contentsOf(defaults.filePath()), before);
    EXPECT_EQ(filesIn(temporary.directory()), std::set<std::string>{defaults.filePath().filename().string()})
        << "no temporary file is left";
    EXPECT_EQ(defaults.text("large"), std::string(4096, 'x'));
    EXPECT_EQ(defaults.text("kept"), std::nullopt);

    {
        testing::DiskFullInjection full(before.size() + 8);
        EXPECT_FALSE(defaults.synchronize()) << "still no room";
    }
    EXPECT_EQ(told.size(), 1u);

    // The next change that fits writes everything the domain holds.
    ASSERT_TRUE(defaults.setFlag("after", true));
    EXPECT_TRUE(defaults.synchronize()) << "nothing left to save";
    EXPECT_EQ(defaults.writeFailure(), std::nullopt);
    auto reopened = temporary.reopen();
    EXPECT_EQ(reopened->text("large"), std::string(4096, 'x'));
    EXPECT_EQ(reopened->flag("after"), true);

    // A later run of failures is told again; once there is room, synchronizing saves it.
    {
        testing::DiskFullInjection full(1);
        EXPECT_FALSE(defaults.setFlag("again", true));
    }
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(temporary.reopen()->flag("again"), true);
}

// The run of failures that began before anyone watched: the observer installed during it hears of
// it at once, and once; one installed after it ended hears nothing. A directory that cannot be
// written fails like a full disk.
TEST(UserDefaultsFaults, anObserverInstalledDuringARunOfFailuresIsToldOfItAtOnce) {
    TemporaryUserDefaults temporary;
    UserDefaults& defaults = *temporary.defaults();
    ASSERT_TRUE(defaults.setText("kept", "before"));
    {
        testing::ReadOnlyDirectory readOnly(temporary.directory());
        EXPECT_FALSE(defaults.setFlag("first", true));
    }
    const UserDefaults::WriteFailure failure{.file = defaults.filePath(), .reason = std::strerror(EACCES)};
    ASSERT_EQ(defaults.writeFailure(), failure);

    std::vector<UserDefaults::WriteFailure> told;
    defaults.setWriteFailureObserver([&](const UserDefaults::WriteFailure& heard) {
        EXPECT_EQ(defaults.writeFailure(), heard) << "told outside the lock";
        told.push_back(heard);
    });
    EXPECT_EQ(told, std::vector{failure});
    {
        testing::ReadOnlyDirectory readOnly(temporary.directory());
        EXPECT_FALSE(defaults.setFlag("second", true));
    }
    EXPECT_EQ(told.size(), 1u) << "the same run";

    ASSERT_TRUE(defaults.synchronize());
    defaults.setWriteFailureObserver([&](const UserDefaults::WriteFailure& heard) { told.push_back(heard); });
    EXPECT_EQ(told.size(), 1u) << "nothing fails now";
    auto reopened = temporary.reopen();
    EXPECT_EQ(reopened->flag("first"), true);
    EXPECT_EQ(reopened->flag("second"), true);
}

// Nothing but a regular file of a sane size is read: a FIFO would hang the start, and a huge
// file would be held in memory and rewritten whole on every change.
TEST(UserDefaultsFaults, whatIsNoDomainFileIsNotReadAndKeptAsideAtTheNextChange) {
    const std::string huge = R"({"k": ")" + std::string(UserDefaults::maximumFileBytes, 'x') + R"("})";
    const std::string atTheLimit = R"({"k": ")" + std::string(UserDefaults::maximumFileBytes - 9, 'x') + R"("})";
    ASSERT_EQ(atTheLimit.size(), UserDefaults::maximumFileBytes);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool read;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, false},
        {"valid JSON above the bound", [&](const fs::path& path) { write(path, huge); }, false},
        {"valid JSON at the bound", [&](const fs::path& path) { write(path, atTheLimit); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryUserDefaults temporary;
        const fs::path path = temporary.defaults()->filePath();
        c.make(path);
        auto opened = temporary.reopen();
        EXPECT_EQ(opened->text("k").has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(opened->unreadableFileKeptAside(), std::nullopt);
            // A change that would make the file too large to be read back is not written.
            EXPECT_FALSE(opened->setFlag("flag", true));
            EXPECT_EQ(contentsOf(path), atTheLimit);
            continue;
        }
        EXPECT_TRUE(opened->setFlag("flag", true));
        EXPECT_TRUE(fs::exists(aside(*opened)));
        EXPECT_EQ(opened->unreadableFileKeptAside(), aside(*opened));
        auto reopened = temporary.reopen();
        EXPECT_EQ(reopened->flag("flag"), true);
        EXPECT_EQ(reopened->unreadableFileKeptAside(), std::nullopt) << "reported once: the file written since reads";
    }
}

TEST(UserDefaultsFaults, anUnreadableFileIsKeptAsideWhenAskedWhereItWentEvenBeforeAnyChange) {
    TemporaryUserDefaults temporary;
    const fs::path path = temporary.defaults()->filePath();
    write(path, R"({"kept": "yes", "broken": {"data": "zz"}})");
    auto opened = temporary.reopen();
    EXPECT_EQ(opened->unreadableFileKeptAside(), aside(*opened));
    EXPECT_EQ(contentsOf(aside(*opened)), R"({"kept": "yes", "broken": {"data": "zz"}})");
    // What could be read is written at once and stays.
    EXPECT_EQ(temporary.reopen()->text("kept"), "yes");
    EXPECT_EQ(opened->unreadableFileKeptAside(), aside(*opened)) << "the same answer afterwards";
    EXPECT_TRUE(opened->setFlag("flag", true));
    EXPECT_FALSE(fs::exists(aside(*opened, ".unreadable.1")));
    EXPECT_EQ(temporary.reopen()->unreadableFileKeptAside(), std::nullopt);
}

TEST(UserDefaultsFaults, aLinkedDomainFileIsWrittenThroughAndADamagedTargetIsKeptAsideBesideIt) {
    TemporaryUserDefaults temporary;
    const fs::path dotfiles = temporary.directory() / "dotfiles";
    fs::create_directories(dotfiles);
    const fs::path path = temporary.defaults()->filePath();
    write(dotfiles / "corvaline.json", R"({"theme": "dark"})");
    fs::create_symlink(dotfiles / "corvaline.json", path);

    auto linked = temporary.reopen();
    EXPECT_EQ(linked->text("theme"), "dark");
    EXPECT_TRUE(linked->setFlag("flag", true));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(temporary.reopen()->flag("flag"), true);
    EXPECT_NE(contentsOf(dotfiles / "corvaline.json").find("\"flag\": true"), std::string::npos);

    write(dotfiles / "corvaline.json", "{ damaged");
    auto damaged = temporary.reopen();
    EXPECT_TRUE(damaged->setFlag("again", true));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(damaged->unreadableFileKeptAside(), dotfiles / "corvaline.json.unreadable");
    EXPECT_EQ(contentsOf(dotfiles / "corvaline.json.unreadable"), "{ damaged");
    EXPECT_EQ(temporary.reopen()->flag("again"), true);
}

TEST(UserDefaultsFaults, openingRemovesWhatWritesCutShortLeftBesideTheFile) {
    TemporaryUserDefaults temporary;
    const fs::path path = temporary.defaults()->filePath();
    ASSERT_TRUE(temporary.defaults()->setText("kept", "a"));
    const std::string name = path.filename().string();
    write(temporary.directory() / ("." + name + ".Ab12Cd"), R"({"kept": "an older copy"})");
    write(temporary.directory() / ("." + name + ".zzzzzz"), "");
    write(temporary.directory() / "notes.txt", "the user's");
    auto reopened = temporary.reopen();
    EXPECT_EQ(reopened->text("kept"), "a");
    EXPECT_EQ(filesIn(temporary.directory()), (std::set<std::string>{name, "notes.txt"}));
}

}  // namespace
}  // namespace corvaline
