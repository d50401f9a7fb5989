#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Platform/Preferences/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

TEST(UserDefaults, typedValuesPersistAndAValueOfAnotherTypeReadsAsMissing) {
    TemporaryUserDefaults temporary;
    UserDefaults& defaults = *temporary.defaults();
    EXPECT_TRUE(defaults.setFlag("flag", false));
    defaults.setInteger("integer", -42);
    defaults.setReal("real", 2.0);
    defaults.setReal("nan", std::numeric_limits<double>::quiet_NaN());
    defaults.setText("text", "héllo");
    defaults.setData("data", PreferenceData{0x00, 0x7B, 0xFF});
    defaults.setDate("date", Date{.secondsSince1970 = 1715299200.5});

    auto reopened = temporary.reopen();
    EXPECT_EQ(reopened->flag("flag"), false);
    EXPECT_EQ(reopened->integer("integer"), -42);
    EXPECT_EQ(reopened->real("real"), 2.0);
    EXPECT_TRUE(std::isnan(reopened->real("nan").value_or(0)));
    EXPECT_EQ(reopened->text("text"), "héllo");
    EXPECT_EQ(reopened->data("data"), (PreferenceData{0x00, 0x7B, 0xFF}));
    EXPECT_EQ(reopened->date("date"), (Date{.secondsSince1970 = 1715299200.5}));

    // No reading converts: every read of another type is missing.
    EXPECT_EQ(reopened->flag("integer"), std::nullopt);
    EXPECT_EQ(reopened->integer("real"), std::nullopt);
    EXPECT_EQ(reopened->real("integer"), std::nullopt);
    EXPECT_EQ(reopened->text("data"), std::nullopt);
    EXPECT_EQ(reopened->data("text"), std::nullopt);
    EXPECT_EQ(reopened->date("real"), std::nullopt);
    EXPECT_EQ(reopened->flag("absent"), std::nullopt);
    EXPECT_EQ(reopened->dictionaryRepresentation().size(), 7u);
}

TEST(UserDefaults, removalAndReplacementReachTheFileWhichIsPrivateAndWrittenWhole) {
    TemporaryUserDefaults temporary;
    UserDefaults& defaults = *temporary.defaults();
    defaults.setText("kept", "a");
    defaults.setText("removed", "b");
    defaults.setInteger("kept", 7);
    EXPECT_TRUE(defaults.removeObject("removed"));
    EXPECT_TRUE(defaults.removeObject("never there"));

    auto reopened = temporary.reopen();
    auto all = reopened->dictionaryRepresentation();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.at("kept"), PreferenceValue(int64_t{7}));

    struct stat status {};
    ASSERT_EQ(::stat(defaults.filePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temporary.directory())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left beside the domain";
}

TEST(UserDefaults, anUnreadableFileIsAnEmptyDomainWrittenAnewAtTheNextChange) {
    TemporaryUserDefaults temporary;
    std::ofstream(temporary.defaults()->filePath()) << "{ not json";
    auto broken = temporary.reopen();
    EXPECT_TRUE(broken->dictionaryRepresentation().empty());
    broken->setFlag("flag", true);
    EXPECT_EQ(temporary.reopen()->flag("flag"), true);

    // Entries of a shape the store never writes are skipped, the rest is kept.
    std::ofstream(temporary.defaults()->filePath()) << R"({"ok": 1, "odd": [1, 2], "bad": {"data": "zz"}, "big": 18446744073709551615})";
    auto partial = temporary.reopen();
    EXPECT_EQ(partial->dictionaryRepresentation().size(), 1u);
    EXPECT_EQ(partial->integer("ok"), 1);
}

TEST(UserDefaults, domainsAreFileNamesUnderTheConfigurationHome) {
    TemporaryUserDefaults temporary;
    for (const char* domain : {"", ".", "..", "a/b", "../escape"}) {
        EXPECT_EQ(UserDefaults::open(domain, temporary.directory()), nullptr) << domain;
    }
    EXPECT_EQ(temporary.defaults()->filePath(), temporary.directory() / "com.corvaline.app.json");

    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", temporary.directory().c_str(), 1);
    EXPECT_EQ(UserDefaults::defaultDirectory(), temporary.directory() / "corvaline");
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_NE(UserDefaults::defaultDirectory(), fs::path("relative/path") / "corvaline");
    if (previous) ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");

    // The directory is made at the first write, nested as deep as needed.
    auto nested = UserDefaults::open("domain", temporary.directory() / "a" / "b");
    EXPECT_TRUE(nested->setFlag("x", true));
    EXPECT_EQ(UserDefaults::open("domain", temporary.directory() / "a" / "b")->flag("x"), true);
}

}  // namespace
}  // namespace corvaline
