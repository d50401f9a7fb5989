#include "Platform/Preferences/LoginItem.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Platform/Preferences/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(AutostartLoginItem, registeringWritesOurEntryAtomicallyAndUnregisteringRemovesOnlyIt) {
    TemporaryUserDefaults temporary;
    const fs::path autostart = temporary.directory() / "autostart";
    AutostartLoginItem item(autostart, "/opt/Corvaline/bin/corvaline");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.register_();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(item.entryPath(), autostart / "corvaline.desktop");
    const std::string entry = contents(item.entryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"/opt/Corvaline/bin/corvaline\"\n"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(item.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Nothing but the entry is left in the directory: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(autostart), fs::directory_iterator()), 1);

    std::ofstream(autostart / "other.desktop") << "[Desktop Entry]\n";
    item.unregister();
    item.unregister();  // already gone: no error
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(fs::exists(autostart / "other.desktop"));
}

TEST(AutostartLoginItem, aHiddenEntryIsNotEnabledAndAPathThatWouldAddKeysIsRefused) {
    TemporaryUserDefaults temporary;
    const fs::path autostart = temporary.directory() / "autostart";
    fs::create_directories(autostart);
    std::ofstream(autostart / "corvaline.desktop") << "[Desktop Entry]\nHidden=true\n";
    EXPECT_EQ(AutostartLoginItem(autostart, "/bin/x").status(), LoginItemStatus::notRegistered);

    AutostartLoginItem injected(temporary.directory() / "fresh", "/bin/x\nExec=/bin/evil");
    EXPECT_THROW(injected.register_(), LoginItemError);
    EXPECT_FALSE(fs::exists(injected.entryPath()));
    EXPECT_THROW(AutostartLoginItem(temporary.directory() / "relative", "bin/x").register_(), LoginItemError);

    // Quotes, dollars, backslashes and field codes keep no meaning of their own.
    EXPECT_EQ(AutostartLoginItem::entryText("/a b/$x\"%f\\y").value().find("Exec=\"/a b/\\\\$x\\\\\"%%f\\\\\\\\y\"\n") !=
                  std::string::npos,
              true);
}

// Launch at login reads on only for an entry that a session would start this executable from;
// anything else in our entry's place reads off, so that the setting can repair it.
TEST(AutostartLoginItem, onlyAnEntryThatWouldStartThisExecutableReadsEnabled) {
    TemporaryUserDefaults temporary;
    const fs::path autostart = temporary.directory() / "autostart";
    fs::create_directories(autostart);
    const fs::path bin = temporary.directory() / "bin";
    fs::create_directories(bin);
    const fs::path executable = bin / "corvaline";
    std::ofstream(executable) << "#!/bin/sh\n";
    fs::create_symlink(executable, bin / "alias");
    const std::string ours = *AutostartLoginItem::entryText(executable);
    const std::string exec = "Exec=\"" + executable.string() + "\"";
    const std::string head = "[Desktop Entry]\nType=Application\nName=Corvaline\n";
    struct Case {
        const char* what;
        std::string entry;
        bool enabled;
    };
    const Case cases[] = {
        {"ours", ours, true},
        {"with arguments, comments and spaces", "# kept by hand\n\n[Desktop Entry]\nType = Application\n" + exec + " --hidden\n[Desktop Action Quit]\nExec=/bin/false\n",
         true},
        {"unquoted", head + "Exec=" + executable.string() + "\n", true},
        {"a link to the executable", head + "Exec=" + (bin / "alias").string() + "\n", true},
        {"switched on explicitly", head + exec + "\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"empty", "", false},
        {"random bytes", std::string("\x7f"
                                     "ELF\x02\x01\x01\0\0\0",
                                     10),
         false},
        {"cut inside Exec=", head + "Exec=\"" + executable.string().substr(0, 8), false},
        {"cut to another path", head + "Exec=\"" + executable.string().substr(0, executable.string().size() - 2) + "\"\n",
         false},
        {"another program", head + "Exec=/usr/bin/true\n", false},
        {"a relative program", head + "Exec=corvaline\n", false},
        {"hidden", ours + "Hidden=true\n", false},
        {"switched off", head + exec + "\nX-GNOME-Autostart-enabled=false\n", false},
        {"no type", "[Desktop Entry]\n" + exec + "\n", false},
        {"a link's type", "[Desktop Entry]\nType=Link\n" + exec + "\n", false},
        {"no Exec", head, false},
        {"the group is not the first", "[Other]\nA=b\n[Desktop Entry]\nType=Application\n" + exec + "\n", false},
        {"Exec only in another group", head + "[Desktop Action Open]\n" + exec + "\n", false},
        {"Exec twice", head + exec + "\nExec=/usr/bin/true\n", false},
        {"a field code in the program", head + "Exec=\"" + executable.string() + "%f\"\n", false},
        {"an unquoted character that needs quotes", head + "Exec=" + executable.string() + ";rm\n", false},
        {"a line that is no key", head + exec + "\ngarbage\n", false},
    };
    AutostartLoginItem item(autostart, executable);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(item.entryPath(), std::ios::binary | std::ios::trunc) << c.entry;
        EXPECT_EQ(item.status(), c.enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered);
        if (c.enabled) continue;
        // Registering replaces it with ours.
        item.register_();
        EXPECT_EQ(item.status(), LoginItemStatus::enabled);
        EXPECT_EQ(contents(item.entryPath()), ours);
    }
}

TEST(AutostartLoginItem, whatIsNoFileInTheEntrysPlaceIsNotWaitedOnAndLeftoversGoWhenTheItemIsMade) {
    TemporaryUserDefaults temporary;
    const fs::path autostart = temporary.directory() / "autostart";
    fs::create_directories(autostart);
    // A FIFO without a writer: reading it as a file would wait for ever.
    ASSERT_EQ(::mkfifo((autostart / "corvaline.desktop").c_str(), 0600), 0);
    std::ofstream(autostart / ".corvaline.desktop.q1W2e3") << "[Desktop Entry]\n";
    std::ofstream(autostart / "other.desktop") << "[Desktop Entry]\n";
    std::ofstream(autostart / ".other.desktop.q1W2e3") << "[Desktop Entry]\n";
    AutostartLoginItem item(autostart, "/opt/Corvaline/bin/corvaline");
    EXPECT_FALSE(fs::exists(autostart / ".corvaline.desktop.q1W2e3"));
    EXPECT_TRUE(fs::exists(autostart / ".other.desktop.q1W2e3")) << "another program's";
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.register_();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(fs::is_regular_file(item.entryPath()));
}

TEST(ScriptedLoginItem, failuresChangeNothingAndAreCounted) {
    ScriptedLoginItem item;
    item.registerFailure = "Operation not permitted";
    EXPECT_THROW(item.register_(), LoginItemError);
    EXPECT_EQ(item.currentStatus, LoginItemStatus::notRegistered);
    item.registerFailure.reset();
    item.register_();
    EXPECT_EQ(item.currentStatus, LoginItemStatus::enabled);
    EXPECT_EQ(item.registerCount, 2);
}

TEST(UserDefaults, theGlobalDomainIsAFileOfOurOwnBesideTheApplicationsDomain) {
    EXPECT_EQ(UserDefaults::global()->filePath(), UserDefaults::defaultDirectory() / "com.corvaline.global.json");
    EXPECT_NE(UserDefaults::global()->filePath(), UserDefaults::standard()->filePath());
}

}  // namespace
}  // namespace corvaline

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(AutostartLoginItem, theStandardEntryLivesInTheAutostartDirectoryOfTheConfigurationHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    TemporaryUserDefaults temporary;
    ::setenv("XDG_CONFIG_HOME", temporary.directory().c_str(), 1);
    auto item = AutostartLoginItem::standard();
    EXPECT_EQ(item->entryPath(), temporary.directory() / "autostart" / "corvaline.desktop");
    item->register_();
    EXPECT_EQ(item->status(), LoginItemStatus::enabled);
    // The entry starts this very executable.
    const std::string entry = contents(item->entryPath());
    EXPECT_NE(entry.find(std::filesystem::read_symlink("/proc/self/exe").string()), std::string::npos);
    item->unregister();
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_NE(AutostartLoginItem::defaultDirectory(), std::filesystem::path("relative/path/autostart"));
    if (previous) ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace corvaline
