// Domain files that are damaged, unreadable or cannot be written: what the user had stored is
// never lost to them.

#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Tests/Main/DiskFullInjection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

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
    ASSERT_TRUE(defaults.setText("kept", "before"));
    const std::string before = contentsOf(defaults.filePath());
    {
        testing::DiskFullInjection full(before.size() + 8);
        EXPECT_FALSE(defaults.setText("large", std::string(4096, 'x')));
        EXPECT_FALSE(defaults.removeObject("kept"));
    }
    EXPECT_EQ(contentsOf(defaults.filePath()), before);
    EXPECT_EQ(filesIn(temporary.directory()), std::set<std::string>{defaults.filePath().filename().string()})
        << "no temporary file is left";
    EXPECT_EQ(defaults.text("large"), std::string(4096, 'x'));
    EXPECT_EQ(defaults.text("kept"), std::nullopt);

    // The next change that fits writes everything the domain holds.
    ASSERT_TRUE(defaults.setFlag("after", true));
    auto reopened = temporary.reopen();
    EXPECT_EQ(reopened->text("large"), std::string(4096, 'x'));
    EXPECT_EQ(reopened->flag("after"), true);
}

}  // namespace
}  // namespace corvaline
