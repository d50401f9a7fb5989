#include "Platform/EventServices/ApplicationBundle.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// The file appears whole or not at all: a process started beside the writer must never take
// the identity of a file still being written (it would see it change and stop its input). A
// write cut short (a file-size limit here) shows what such a process could have found.
TEST(ApplicationBundle, ResourcesCutShortAreNeverLeftInPlace) {
    TemporaryDirectory directory;
    const fs::path executable = directory.path / "CorvalineApp";
    std::ofstream(executable) << "binary";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ApplicationBundle bundle = ApplicationBundle::forExecutable(executable.string());
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousSignal);

    const fs::path inPlace = directory.path / ApplicationBundle::codeSignatureResourcesPath;
    EXPECT_FALSE(fs::exists(inPlace)) << "a partial file was left where the bundle's belongs";
    EXPECT_EQ(std::distance(fs::directory_iterator(inPlace.parent_path()), fs::directory_iterator()), 0);

    // Once it can be written, it is, whole.
    const ApplicationBundle later = ApplicationBundle::forExecutable(executable.string());
    std::ifstream file(resourcesOf(later));
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, "resources of the application bundle\nexecutable CorvalineApp\n");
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
