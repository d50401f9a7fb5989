#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Implementation/ProcessImageIdentity.h"

#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/EventServices/ApplicationBundle.h"
#include "Platform/EventServices/FileEventSource.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <gtest/gtest.h>

#include "Tests/InputEvents/InputEventsTestSupport.h"
#include "Tests/Main/SpinWait.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using eventservices::ApplicationBundle;
using eventservices::FileEventSource;
using Reason = EventPostAccessRevocationReason;
using Status = EventPostAccessStatus;
using Change = EventPostAccessChange;

// A bundle in a temporary directory, installed as the main bundle: an executable and its
// signature resources that a test can modify, replace or delete.
timespec changeTime(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ctim;
}

timespec coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool operator<(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool operator!=(const timespec& a, const timespec& b) { return a < b || b < a; }

class TemporaryBundle : public ::testing::Test {
public:
    void SetUp() override {
        FileEventSource::setManualDeliveryForTesting(true);
        FileEventSource::deliverPendingEvents();
    }

    void TearDown() override {
        eventservices::SimulatedEventHost::shared().reset();
        FileEventSource::deliverPendingEvents();
        FileEventSource::setManualDeliveryForTesting(false);
    }

    // Builds the replacement beside it and renames it over the old one, as an update does.
    void replaceExecutable() {
        fs::path next = executable.parent_path() / "CorvalineApp.next";
        std::ofstream(next) << "build 2, a little longer";
        fs::rename(next, executable);
    }

    testing::TemporaryBundleFiles bundle{"corvaline-image"};
    const fs::path& root = bundle.root;
    const fs::path& executable = bundle.executable;
    const fs::path& resources = bundle.resources;
};

TEST_F(TemporaryBundle, TheIdentityDescribesBothFilesAndWatchesThemWithTheirDirectories) {
    auto identity = ProcessImageIdentity::current();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->executablePath, executable.string());
    EXPECT_EQ(identity->codeResourcesPath, resources.string());
    EXPECT_EQ(identity->watchedPaths(),
              (std::vector<std::string>{executable.string(), executable.parent_path().string(),
                                        resources.string(), resources.parent_path().string()}));
    EXPECT_TRUE(identity->isUnchanged());

    std::ofstream(resources, std::ios::app) << "!";
    EXPECT_FALSE(identity->isUnchanged());
}

TEST_F(TemporaryBundle, AnyDifferenceOnDiskCountsAsAChange) {
    struct Case {
        const char* what;
        std::function<void(TemporaryBundle&)> change;
    };
    for (const auto& [what, change] : std::vector<Case>{
             {"replaced", [](TemporaryBundle& b) { b.replaceExecutable(); }},
             // File times may be coarser than the test's pace; a new size is certain to show.
             {"rewritten in place", [](TemporaryBundle& b) { std::ofstream(b.executable) << "build 10"; }},
             {"deleted", [](TemporaryBundle& b) { fs::remove(b.executable); }},
             {"resources deleted", [](TemporaryBundle& b) { fs::remove(b.resources); }},
             {"turned into a link", [](TemporaryBundle& b) {
                  fs::rename(b.executable, b.executable.string() + ".real");
                  fs::create_symlink(b.executable.string() + ".real", b.executable);
              }}}) {
        std::ofstream(executable) << "build 1";
        std::ofstream(resources) << "signed 1";
        auto identity = ProcessImageIdentity::current();
        ASSERT_TRUE(identity) << what;
        change(*this);
        EXPECT_FALSE(identity->isUnchanged()) << what;
        std::error_code ignored;
        fs::remove(executable, ignored);
        fs::remove(executable.string() + ".real", ignored);
    }
}

// What moves only a file's status-change time leaves it the file that runs.
TEST_F(TemporaryBundle, TheSameFileWithNewMetadataIsNoChange) {
    struct Case {
        const char* what;
        std::function<void(TemporaryBundle&)> change;
    };
    for (const auto& [what, change] : std::vector<Case>{
             {"chmod to the same mode", [](TemporaryBundle& b) {
                  fs::permissions(b.executable, fs::status(b.executable).permissions());
              }},
             {"chmod to another mode", [](TemporaryBundle& b) {
                  fs::permissions(b.executable, fs::perms::owner_exec, fs::perm_options::add);
              }},
             {"new owner", [](TemporaryBundle& b) {
                  struct stat status {};
                  ASSERT_EQ(::lstat(b.executable.c_str(), &status), 0);
                  ASSERT_EQ(::lchown(b.executable.c_str(), status.st_uid, status.st_gid), 0);
              }},
             {"hard link", [](TemporaryBundle& b) { fs::create_hard_link(b.executable, b.root / "CorvalineApp.link"); }},
             {"resources hard link", [](TemporaryBundle& b) { fs::create_hard_link(b.resources, b.root / "CodeResources.link"); }},
             {"moved away and back", [](TemporaryBundle& b) {
                  fs::rename(b.executable, b.root / "CorvalineApp.moved");
                  fs::rename(b.root / "CorvalineApp.moved", b.executable);
              }}}) {
        auto identity = ProcessImageIdentity::current();
        ASSERT_TRUE(identity) << what;
        // Past the files' status-change times, so that the change is sure to move them.
        ASSERT_TRUE(testing::spinUntil(
            [&] { return changeTime(executable) < coarseNow() && changeTime(resources) < coarseNow(); },
            "the clock has passed the files' change times"));
        const timespec executableBefore = changeTime(executable);
        const timespec resourcesBefore = changeTime(resources);
        change(*this);
        EXPECT_TRUE(changeTime(executable) != executableBefore || changeTime(resources) != resourcesBefore)
            << what << ": nothing moved, so nothing was tried";
        EXPECT_TRUE(identity->isUnchanged()) << what;
        std::error_code ignored;
        fs::remove(root / "CorvalineApp.link", ignored);
        fs::remove(root / "CodeResources.link", ignored);
    }
}

TEST_F(TemporaryBundle, AMissingFileMeansNoIdentityAndInputNeverStarts) {
    fs::remove(resources);
    EXPECT_FALSE(ProcessImageIdentity::current());
    TestExecutor executor;
    auto state = std::make_shared<EventPostAuthorizationState>();
    EXPECT_TRUE(state->watchedPaths().empty());
    EXPECT_EQ(state->beginCaptureSession(), Status::denied(Reason::processImageChanged));
    std::ofstream(resources) << "signed 1";  // too late: the image was captured without it
    EXPECT_EQ(state->refreshStatus(), Status::denied(Reason::processImageChanged));

    ApplicationBundle::setMainForTesting(ApplicationBundle(std::nullopt, root.string()));
    EXPECT_FALSE(ProcessImageIdentity::current());
}

// The whole road on the production wiring: the system's answer from the simulated host, the
// image of the temporary bundle, watches on its four paths.
TEST_F(TemporaryBundle, AReplacedExecutableEndsCaptureForGood) {
    TestExecutor executor;
    auto state = std::make_shared<EventPostAuthorizationState>();
    std::vector<std::string> expected{executable.string(), executable.parent_path().string(),
                                      resources.string(), resources.parent_path().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(state->watchedPaths(), expected);

    std::vector<Change> changes;
    state->startMonitoring([&](const Change& change) { changes.push_back(change); });
    EXPECT_EQ(state->watchedSourceCountForTesting(), 4u);
    ASSERT_EQ(state->beginCaptureSession(), Status::available());

    auto& host = eventservices::SimulatedEventHost::shared();
    host.setPostEventAccess(false);
    executor.advance(1s);
    EXPECT_EQ(changes, (std::vector<Change>{Change::revoked(Reason::systemAccessDenied)}));
    host.setPostEventAccess(true);
    executor.advance(1s);
    EXPECT_EQ(changes.back(), Change::restorationAvailable());
    ASSERT_EQ(state->beginCaptureSession(), Status::available());

    // A chmod and a new hard link wake the watch, and change nothing.
    fs::permissions(executable, fs::status(executable).permissions());
    fs::create_hard_link(executable, root / "CorvalineApp.link");
    EXPECT_GE(FileEventSource::deliverPendingEvents(), 1u);
    executor.runUntilIdle();
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_TRUE(state->authorizedCaptureDecision([] { return true; }));

    // The watch notices at once, before the next tick.
    replaceExecutable();
    EXPECT_GE(FileEventSource::deliverPendingEvents(), 1u);
    executor.runUntilIdle();
    EXPECT_EQ(changes.back(), Change::revoked(Reason::processImageChanged));
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_FALSE(state->authorizedCaptureDecision([] { return true; }));

    executor.advance(3s);
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(state->beginCaptureSession(), Status::denied(Reason::processImageChanged));

    state->stopMonitoring();
    EXPECT_EQ(state->watchedSourceCountForTesting(), 0u);
    // Watches of a stopped state deliver nothing.
    std::ofstream(resources, std::ios::app) << "!";
    FileEventSource::deliverPendingEvents();
    executor.runUntilIdle();
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(TemporaryBundle, AWatchedPathThatCannotBeOpenedIsLeftToTheValidator) {
    TestExecutor executor;
    auto state = std::make_shared<EventPostAuthorizationState>(
        [] { return true; }, [] { return true; },
        std::vector<std::string>{executable.string(), (root / "absent").string(), executable.string()});
    EXPECT_EQ(state->watchedPaths().size(), 2u);
    state->startMonitoring([](const Change&) {});
    EXPECT_EQ(state->watchedSourceCountForTesting(), 1u);
    state->stopMonitoring();
}

// Without a test bundle the stand-in's own bundle holds both files, so input can start.
TEST(RunningBundle, ProductionWiringCanBeginASession) {
    ApplicationBundle::setMainForTesting(std::nullopt);
    TestExecutor executor;
    auto state = std::make_shared<EventPostAuthorizationState>();
    EXPECT_EQ(state->watchedPaths().size(), 4u);
    EXPECT_EQ(state->beginCaptureSession(), Status::available());
    eventservices::SimulatedEventHost::shared().setPostEventAccess(false);
    EXPECT_EQ(state->refreshStatus(), Status::denied(Reason::systemAccessDenied));
    eventservices::SimulatedEventHost::shared().reset();
}

}  // namespace
}  // namespace corvaline
