#include "Platform/EventServices/ApplicationBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvaline::eventservices {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

fs::path resourcesOf(const ApplicationBundle& bundle) {
    return fs::path(bundle.bundlePath()) / ApplicationBundle::codeSignatureResourcesPath;
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "corvaline-bundle-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

TEST(ApplicationBundle, TheRunningBundleHasBothFilesInputWatches) {
    ApplicationBundle bundle = ApplicationBundle::main();
    ASSERT_TRUE(bundle.executablePath());
    EXPECT_TRUE(fs::exists(*bundle.executablePath()));
    EXPECT_TRUE(fs::is_regular_file(resourcesOf(bundle)));
}

TEST(ApplicationBundle, WritesTheResourcesBesideTheExecutableOnceAndKeepsThem) {
    TemporaryDirectory directory;
    fs::path executable = directory.path / "CorvalineApp";
    std::ofstream(executable) << "binary";

    ApplicationBundle first = ApplicationBundle::forExecutable(executable.string());
    EXPECT_EQ(first.bundlePath(), directory.path.string());
    ASSERT_TRUE(fs::is_regular_file(resourcesOf(first)));

    // An existing file is the bundle's own and is never rewritten.
    std::ofstream(resourcesOf(first)) << "signed";
    ApplicationBundle second = ApplicationBundle::forExecutable(executable.string());
    std::ifstream kept(resourcesOf(second));
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "signed");
}

TEST(ApplicationBundle, FallsBackToAPrivateDirectoryWhenTheExecutablesCannotTakeTheFile) {
    // Nobody, not even the superuser, can create directories below /proc.
    ApplicationBundle bundle = ApplicationBundle::forExecutable("/proc/self/CorvalineApp");
    EXPECT_EQ(bundle.executablePath(), "/proc/self/CorvalineApp");
    EXPECT_NE(bundle.bundlePath(), "/proc/self");
    EXPECT_TRUE(fs::is_regular_file(resourcesOf(bundle)));
    std::error_code ignored;
    fs::remove_all(bundle.bundlePath(), ignored);
}

TEST(ApplicationBundle, ATestBundleReplacesTheRunningOneUntilCleared) {
    ApplicationBundle::setMainForTesting(ApplicationBundle(std::nullopt, "/nowhere/"));
    EXPECT_FALSE(ApplicationBundle::main().executablePath());
    EXPECT_EQ(ApplicationBundle::main().bundlePath(), "/nowhere");
    ApplicationBundle::setMainForTesting(std::nullopt);
    EXPECT_TRUE(ApplicationBundle::main().executablePath());
}

}  // namespace
}  // namespace corvaline::eventservices
