#include "Platform/EventServices/FileEventSource.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace corvaline::eventservices {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

// Deliveries run inline, so a test sees them as soon as it hands pending events over.
class FileEventSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileEventSource::setManualDeliveryForTesting(true);
        FileEventSource::deliverPendingEvents();  // whatever earlier tests left queued
        std::string pattern = (fs::temp_directory_path() / "corvaline-watch-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        file = directory / "CorvalineApp";
        std::ofstream(file) << "one";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
        FileEventSource::deliverPendingEvents();
        FileEventSource::setManualDeliveryForTesting(false);
    }

    std::unique_ptr<FileEventSource> watch(const fs::path& path, uint32_t events = FileEvent::all) {
        auto source = FileEventSource::open(
            path.string(), events, [this](uint32_t seen) { received.push_back(seen); },
            [](std::function<void()> work) { work(); });
        if (source) source->resume();
        return source;
    }

    fs::path directory;
    fs::path file;
    std::vector<uint32_t> received;
};

TEST_F(FileEventSourceTest, ReportsWritesAttributesRenamesAndDeletion) {
    auto source = watch(file);
    ASSERT_TRUE(source);
    std::ofstream(file, std::ios::app) << "two";
    EXPECT_EQ(FileEventSource::deliverPendingEvents(), 1u);  // merged into one delivery
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0] & FileEvent::write);

    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    FileEventSource::deliverPendingEvents();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[1] & FileEvent::attrib);

    fs::rename(file, directory / "moved");
    FileEventSource::deliverPendingEvents();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received[2] & FileEvent::rename);

    fs::remove(directory / "moved");
    FileEventSource::deliverPendingEvents();
    ASSERT_GE(received.size(), 4u);
    EXPECT_TRUE(received.back() & FileEvent::delete_);
}

TEST_F(FileEventSourceTest, ADirectoryIsWrittenWhenAnEntryIsReplaced) {
    auto source = watch(directory);
    ASSERT_TRUE(source);
    std::ofstream(directory / "CorvalineApp.new") << "replacement";
    fs::rename(directory / "CorvalineApp.new", file);
    FileEventSource::deliverPendingEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0] & FileEvent::write);
}

TEST_F(FileEventSourceTest, DeliversOnlyTheEventsAskedForAndOnlyWhileResumedAndNotCancelled) {
    auto renamesOnly = watch(file, FileEvent::rename);
    std::ofstream(file, std::ios::app) << "x";
    EXPECT_EQ(FileEventSource::deliverPendingEvents(), 0u);

    auto suspended = FileEventSource::open(
        file.string(), FileEvent::all, [this](uint32_t seen) { received.push_back(seen); },
        [](std::function<void()> work) { work(); });
    ASSERT_TRUE(suspended);
    std::ofstream(file, std::ios::app) << "y";
    FileEventSource::deliverPendingEvents();
    EXPECT_TRUE(received.empty());

    // A delivery handed to the target before the cancel does not run the handler after it.
    std::vector<std::function<void()>> parked;
    auto late = FileEventSource::open(
        file.string(), FileEvent::all, [this](uint32_t seen) { received.push_back(seen); },
        [&](std::function<void()> work) { parked.push_back(std::move(work)); });
    late->resume();
    std::ofstream(file, std::ios::app) << "z";
    FileEventSource::deliverPendingEvents();
    ASSERT_EQ(parked.size(), 1u);
    late->cancel();
    parked[0]();
    EXPECT_TRUE(received.empty());

    // Cancelling one source keeps another on the same file working.
    suspended->resume();
    std::ofstream(file, std::ios::app) << "w";
    FileEventSource::deliverPendingEvents();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(FileEventSourceTest, AMissingPathCannotBeWatched) {
    EXPECT_FALSE(watch(directory / "absent"));
}

TEST_F(FileEventSourceTest, TheReaderThreadDeliversWithoutHelp) {
    FileEventSource::setManualDeliveryForTesting(false);
    Mutex lock;
    std::condition_variable arrived;
    bool seen = false;
    auto source = FileEventSource::open(
        file.string(), FileEvent::write,
        [&](uint32_t) {
            MutexLock guard(lock);
            seen = true;
            arrived.notify_all();
        },
        [](std::function<void()> work) { work(); });
    ASSERT_TRUE(source);
    source->resume();
    std::ofstream(file, std::ios::app) << "async";
    UniqueMutexLock guard(lock);
    EXPECT_TRUE(guard.waitFor(arrived, std::chrono::seconds(5), [&] { return seen; }));
    guard.unlock();
    source->cancel();
    FileEventSource::setManualDeliveryForTesting(true);
}

}  // namespace
}  // namespace corvaline::eventservices
