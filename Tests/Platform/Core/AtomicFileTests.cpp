#include "Platform/Core/AtomicFile.h"

#include "Tests/Platform/Core/FileSyncRecorder.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using Outcome = files::RegularFileRead::Outcome;

struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "corvaline-files-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> namesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

TEST(RegularFileRead, onlyARegularFileIsReadAndNothingElseIsWaitedOn) {
    Scratch scratch;
    const fs::path& d = scratch.path;
    write(d / "file", "bytes");
    write(d / "large", std::string(65, 'x'));
    fs::create_symlink("file", d / "link");
    fs::create_symlink("nowhere", d / "dangling");
    fs::create_directory(d / "directory");
    // A FIFO without a writer: an ordinary open would wait for one for ever.
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (d / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        files::RegularFileOptions options;
        Outcome outcome;
    };
    const files::RegularFileOptions small{.maxBytes = 64, .followLinks = true};
    const files::RegularFileOptions noLinks{.maxBytes = 64, .followLinks = false};
    const Case cases[] = {
        {"file", small, Outcome::read},
        {"link", small, Outcome::read},
        {"link", noLinks, Outcome::notRegular},
        {"dangling", small, Outcome::missing},
        {"missing", small, Outcome::missing},
        {"directory", small, Outcome::notRegular},
        {"fifo", small, Outcome::notRegular},
        {"socket", small, Outcome::notRegular},
        {"large", small, Outcome::tooLarge},
        {"file/below", small, Outcome::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.options.followLinks ? "" : " without links"));
        const files::RegularFileRead read = files::readRegularFile(d / c.name, c.options);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.outcome == Outcome::read ? "bytes" : "");
    }
    const files::RegularFileRead file = files::readRegularFile(d / "file");
    EXPECT_EQ(file.owner, ::geteuid());
    EXPECT_TRUE(S_ISREG(file.mode));
    // A file that exists but fails to read (this process's memory at address 0) is unreadable.
    EXPECT_EQ(files::readRegularFile("/proc/self/mem").outcome, Outcome::unreadable);
    ::close(listening);
}

TEST(AtomicFile, aReplacementWritesThroughLinksAndSyncsTheDirectoryAfterTheRename) {
    Scratch scratch;
    const fs::path dotfiles = scratch.path / "dotfiles";
    const fs::path config = scratch.path / "config";
    fs::create_directories(dotfiles);
    fs::create_directories(config);
    write(dotfiles / "settings.json", "old");
    // A chain: an absolute link to a relative one to the file.
    fs::create_symlink("settings.json", dotfiles / "current.json");
    fs::create_symlink(dotfiles / "current.json", config / "settings.json");

    testing::FileSyncRecorder syncs;
    ASSERT_TRUE(files::replaceFileAtomically(config / "settings.json", "new", 0640));
    EXPECT_TRUE(fs::is_symlink(config / "settings.json"));
    EXPECT_TRUE(fs::is_symlink(dotfiles / "current.json"));
    EXPECT_EQ(contentsOf(dotfiles / "settings.json"), "new");
    EXPECT_EQ(fs::status(dotfiles / "settings.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(dotfiles), (std::set<std::string>{"settings.json", "current.json"})) << "no temporary is left";
    EXPECT_EQ(namesIn(config), (std::set<std::string>{"settings.json"}));

    // The bytes first, then the directory that holds the new name.
    const std::vector<fs::path> synced = syncs.paths();
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[0].parent_path(), dotfiles);
    EXPECT_NE(synced[0].filename(), "settings.json") << "the temporary, before its rename";
    EXPECT_EQ(synced[1], dotfiles);

    // A dangling link: the file it names is made.
    fs::remove(dotfiles / "settings.json");
    ASSERT_TRUE(files::replaceFileAtomically(config / "settings.json", "again"));
    EXPECT_EQ(contentsOf(dotfiles / "settings.json"), "again");
    EXPECT_TRUE(fs::is_symlink(config / "settings.json"));
}

TEST(AtomicFile, leftoversAreRemovedButNotATemporaryStillBeingWrittenNorAnotherFilesOrTheUsers) {
    Scratch scratch;
    const fs::path& d = scratch.path;
    const fs::path destination = d / "settings.json";
    write(destination, "current");
    // What two writes cut short left, the temporaries of another destination and the user's own files.
    write(d / ".settings.json.a1B2c3", "a whole old copy");
    write(d / ".settings.json.ZZZZZZ", "another");
    write(d / ".other.json.a1B2c3", "another file's");
    write(d / "settings.json.a1B2c3", "the user's");
    write(d / ".settings.json.a1B2c", "the user's");
    write(d / ".settings.json.a1B2c3.bak", "the user's");
    fs::create_directory(d / ".settings.json.dirDIR");
    // A write in progress, of another store over the same file.
    std::optional<files::PendingFile> inProgress = files::PendingFile::create(destination, 0600);
    ASSERT_TRUE(inProgress);
    const std::string inProgressName = inProgress->temporaryPath().filename().string();

    EXPECT_EQ(files::removeLeftoverTemporaries(destination), 2u);
    EXPECT_EQ(namesIn(d), (std::set<std::string>{"settings.json", ".other.json.a1B2c3", "settings.json.a1B2c3",
                                                 ".settings.json.a1B2c", ".settings.json.a1B2c3.bak",
                                                 ".settings.json.dirDIR", inProgressName}));
    ASSERT_TRUE(files::writeAll(inProgress->descriptor(), "written meanwhile"));
    EXPECT_TRUE(inProgress->replaceDestination());
    EXPECT_EQ(contentsOf(destination), "written meanwhile");

    EXPECT_EQ(files::temporaryDestinationName(".settings.json.a1B2c3"), "settings.json");
    EXPECT_EQ(files::temporaryDestinationName(".a.b.c.XXXXXX"), "a.b.c");
    EXPECT_EQ(files::temporaryDestinationName("..a1B2c3"), std::nullopt);
    EXPECT_EQ(files::temporaryDestinationName(".x.a1-2c3"), std::nullopt);
}

TEST(AtomicFile, aPendingFileBecomesOnlyAnAbsentDestinationAndIsRemovedWhenAbandoned) {
    Scratch scratch;
    const fs::path destination = scratch.path / "fresh" / "item";
    {
        auto first = files::PendingFile::create(destination, 0600);
        auto second = files::PendingFile::create(destination, 0600);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(files::writeAll(first->descriptor(), "first"));
        ASSERT_TRUE(files::writeAll(second->descriptor(), "second"));
        EXPECT_TRUE(first->becomeDestinationIfAbsent());
        EXPECT_FALSE(second->becomeDestinationIfAbsent());
        EXPECT_EQ(errno, EEXIST);
        auto abandoned = files::PendingFile::create(destination, 0600);
        ASSERT_TRUE(abandoned);
    }
    EXPECT_EQ(contentsOf(destination), "first");
    EXPECT_EQ(namesIn(destination.parent_path()), std::set<std::string>{"item"});
    EXPECT_EQ(fs::status(destination.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace corvaline
