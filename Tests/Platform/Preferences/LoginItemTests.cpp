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
