// One instance per state, in one process: each claim stands for a start of the application.

#include "CorvalineApp/ApplicationInstance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ApplicationInstanceTest : public ::testing::Test {
protected:
    ApplicationInstanceTest() { fs::create_directories(runtime); }
    ~ApplicationInstanceTest() override { fs::remove_all(root); }

    ApplicationInstance::Locations locations(const fs::path& settingsDirectory) const {
        return ApplicationInstance::Locations::in(settingsDirectory, runtime);
    }

    static fs::path madeRoot() {
        std::string pattern = (fs::temp_directory_path() / "corvaline-instance-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    fs::path root = madeRoot();
    fs::path settings = root / "config" / "corvaline";
    fs::path runtime = root / "runtime";
};

TEST_F(ApplicationInstanceTest, ASecondStartAsksTheRunningOneToShowItselfUntilTheFirstHasEnded) {
    ApplicationInstance::Claim first = ApplicationInstance::claim(locations(settings));
    ASSERT_NE(first.instance, nullptr);
    EXPECT_TRUE(first.instance->isGuarded());
    EXPECT_GE(first.instance->listeningDescriptor(), 0);
    EXPECT_EQ(first.instance->answerShowRequests(), 0u) << "nobody asked yet";

    ApplicationInstance::Claim second = ApplicationInstance::claim(locations(settings));
    ApplicationInstance::Claim third = ApplicationInstance::claim(locations(fs::path(settings.string() + "/")));
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_EQ(third.instance, nullptr) << "the same state however its directory is written";
    ASSERT_TRUE(second.request && third.request);
    EXPECT_FALSE(second.request->answered(0ms)) << "not answered before the running one looked";

    EXPECT_EQ(first.instance->answerShowRequests(), 2u);
    EXPECT_TRUE(second.request->answered(1s));
    EXPECT_TRUE(third.request->answered(1s));

    const fs::path socket = *locations(settings).socket;
    EXPECT_EQ(socket.parent_path(), runtime);
    first.instance.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << "an instance that ends removes its socket";
    ApplicationInstance::Claim next = ApplicationInstance::claim(locations(settings));
    ASSERT_NE(next.instance, nullptr);
    EXPECT_TRUE(next.instance->isGuarded());
}

TEST_F(ApplicationInstanceTest, WhatADeadInstanceLeftIsTakenOverButNoOtherFileAtTheSocketsPlace) {
    const fs::path socket = *locations(settings).socket;
    {
        // A socket bound and never removed, as a killed instance leaves it; the lock file stays
        // too, unlocked.
        fs::create_directories(settings);
        std::ofstream(settings / "instance.lock").put('\0');
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(descriptor);
    }
    ApplicationInstance::Claim first = ApplicationInstance::claim(locations(settings));
    ASSERT_NE(first.instance, nullptr);
    ASSERT_GE(first.instance->listeningDescriptor(), 0);
    ApplicationInstance::Claim second = ApplicationInstance::claim(locations(settings));
    ASSERT_TRUE(second.request);
    EXPECT_EQ(first.instance->answerShowRequests(), 1u);
    EXPECT_TRUE(second.request->answered(1s));
    first.instance.reset();

    // Someone's file where the socket would be: left alone, the instance still guards the state.
    std::ofstream(socket) << "not ours";
    ApplicationInstance::Claim guarding = ApplicationInstance::claim(locations(settings));
    ASSERT_NE(guarding.instance, nullptr);
    EXPECT_TRUE(guarding.instance->isGuarded());
    EXPECT_EQ(guarding.instance->listeningDescriptor(), -1);
    ApplicationInstance::Claim later = ApplicationInstance::claim(locations(settings));
    EXPECT_EQ(later.instance, nullptr);
    EXPECT_FALSE(later.request) << "nothing to ask: the second start only ends";
    guarding.instance.reset();
    std::ifstream kept(socket);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not ours");
}

TEST_F(ApplicationInstanceTest, StartsOverDifferentStatesDoNotMeet) {
    ApplicationInstance::Claim first = ApplicationInstance::claim(locations(settings));
    ApplicationInstance::Claim other = ApplicationInstance::claim(locations(root / "test-run" / "corvaline"));
    ASSERT_NE(first.instance, nullptr);
    ASSERT_NE(other.instance, nullptr);
    EXPECT_TRUE(other.instance->isGuarded());
    EXPECT_NE(locations(settings).socket, locations(root / "test-run" / "corvaline").socket);
}

// Where the settings directory cannot hold the lock (a read-only or full disk, something else in
// the lock's place), the lock is taken in the runtime directory; with neither, the start runs
// unguarded, without waiting.
TEST_F(ApplicationInstanceTest, ALockTheSettingsDirectoryCannotHoldIsTakenInTheRuntimeDirectory) {
    const fs::path fifo = root / "fifo";
    fs::create_directories(fifo);
    ASSERT_EQ(::mkfifo((fifo / "instance.lock").c_str(), 0600), 0);
    const fs::path directoryInItsPlace = root / "directory";
    fs::create_directories(directoryInItsPlace / "instance.lock");
    // A file where the settings directory would be: nothing can be made in it, even by root.
    std::ofstream(root / "file") << "not a directory";
    const fs::path cannotBeMade = root / "file" / "corvaline";

    for (const fs::path& directory : {fifo, directoryInItsPlace, cannotBeMade}) {
        SCOPED_TRACE(directory.string());
        const auto started = std::chrono::steady_clock::now();
        ApplicationInstance::Claim first = ApplicationInstance::claim(locations(directory));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        ASSERT_NE(first.instance, nullptr);
        EXPECT_TRUE(first.instance->isGuarded());
        EXPECT_TRUE(fs::is_regular_file(*locations(directory).runtimeLockFile));
        ApplicationInstance::Claim second = ApplicationInstance::claim(locations(directory));
        EXPECT_EQ(second.instance, nullptr) << "the second start meets the first at the runtime directory's lock";
        ASSERT_TRUE(second.request);
        EXPECT_EQ(first.instance->answerShowRequests(), 1u);

        ApplicationInstance::Claim unguarded = ApplicationInstance::claim(ApplicationInstance::Locations::in(directory, std::nullopt));
        ASSERT_NE(unguarded.instance, nullptr) << "no runtime directory: nowhere to lock";
        EXPECT_FALSE(unguarded.instance->isGuarded());
        EXPECT_EQ(unguarded.instance->listeningDescriptor(), -1);
        EXPECT_EQ(unguarded.instance->answerShowRequests(), 0u);
    }
}

// A copy that is ending still holds the lock but answers no more: a start that waits for the
// lock runs once that copy has gone, and one whose wait runs out ends.
TEST_F(ApplicationInstanceTest, AStartThatGetsNoAnswerWaitsForTheEndingCopysLock) {
    ApplicationInstance::Claim ending = ApplicationInstance::claim(locations(settings));
    ASSERT_NE(ending.instance, nullptr);
    ApplicationInstance::Claim asked = ApplicationInstance::claim(locations(settings));
    ASSERT_TRUE(asked.request);
    EXPECT_FALSE(asked.request->answered(0ms));

    ApplicationInstance::Claim impatient = ApplicationInstance::claim(locations(settings), 0ms);
    EXPECT_EQ(impatient.instance, nullptr);

    ApplicationInstance::Claim next;
    std::thread starting([&] { next = ApplicationInstance::claim(locations(settings), 10s); });
    ending.instance.reset();
    starting.join();
    ASSERT_NE(next.instance, nullptr);
    EXPECT_TRUE(next.instance->isGuarded());
    EXPECT_GE(next.instance->listeningDescriptor(), 0);
}

constexpr std::string_view stillStarting = "corvaline: already running and still starting; waiting for it to answer";
constexpr std::string_view shown = "corvaline: already running; it was asked to show itself";
constexpr std::string_view waitingForIt = "corvaline: already running but not answering yet; waiting for it to answer or end";
constexpr std::string_view noAnswer = "corvaline: already running, but it does not answer";

// A start on a thread of its own, as a second process would start beside the first; what it says
// is collected, and the test waits for a line before it acts as the first copy.
class SecondStart final {
public:
    SecondStart(const ApplicationInstance::Locations& locations, ApplicationInstance::Waits waits)
        : thread_([this, locations, waits] {
              auto say = [this](std::string_view line) {
                  std::lock_guard lock(mutex_);
                  lines_.emplace_back(line);
                  changed_.notify_all();
              };
              std::unique_ptr<ApplicationInstance> instance = ApplicationInstance::claimOrAskToShow(locations, waits, say);
              std::lock_guard lock(mutex_);
              instance_ = std::move(instance);
          }) {}
    ~SecondStart() {
        if (thread_.joinable()) thread_.join();
    }

    // Whether the start said `line` (a failing test gives up after 10 s).
    bool said(std::string_view line) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }
    // Once it has ended: its instance, and every line it said.
    std::pair<std::unique_ptr<ApplicationInstance>, std::vector<std::string>> end() {
        thread_.join();
        std::lock_guard lock(mutex_);
        return {std::move(instance_), lines_};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::unique_ptr<ApplicationInstance> instance_;
    std::thread thread_;
};

// A copy still starting holds the lock and listens, but answers only once its event loop runs: a
// start beside it says so at once and waits for the answer. A copy that ends meanwhile drops the
// request, and the start runs once the lock is free.
TEST_F(ApplicationInstanceTest, AStartBesideACopyStillStartingWaitsForItsAnswerOrItsEnd) {
    const ApplicationInstance::Waits waits{.answer = 0ms, .starting = 10s, .release = 10s};
    {
        ApplicationInstance::Claim starting = ApplicationInstance::claim(locations(settings));
        ASSERT_NE(starting.instance, nullptr);
        SecondStart second(locations(settings), waits);
        ASSERT_TRUE(second.said(stillStarting));
        EXPECT_EQ(starting.instance->answerShowRequests(), 1u) << "its event loop runs";
        auto [instance, lines] = second.end();
        EXPECT_EQ(instance, nullptr);
        EXPECT_EQ(lines, (std::vector<std::string>{std::string(stillStarting), std::string(shown)}));
    }
    ApplicationInstance::Claim ending = ApplicationInstance::claim(locations(settings));
    ASSERT_NE(ending.instance, nullptr);
    SecondStart second(locations(settings), waits);
    ASSERT_TRUE(second.said(stillStarting));
    ending.instance.reset();
    auto [instance, lines] = second.end();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->isGuarded());
    EXPECT_GE(instance->listeningDescriptor(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(stillStarting), std::string(waitingForIt)}));
}

// A copy that has taken the lock and not yet begun to listen cannot be asked: a start beside it
// keeps trying, and is answered once that copy listens.
TEST_F(ApplicationInstanceTest, AStartBesideACopyThatHasNotBegunToListenAsksItOnceItDoes) {
    const ApplicationInstance::Locations where = locations(settings);
    fs::create_directories(settings);
    const int lock = ::open(where.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    SecondStart second(where, {.answer = 10s, .starting = 10s, .release = 10s});
    ASSERT_TRUE(second.said(waitingForIt));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, where.socket->c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 8), 0);
    pollfd polled{.fd = listening, .events = POLLIN, .revents = 0};
    ASSERT_EQ(::poll(&polled, 1, 10'000), 1);
    const int connection = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    ASSERT_EQ(::send(connection, "shown\n", 6, MSG_NOSIGNAL), 6);
    auto [instance, lines] = second.end();
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(waitingForIt), std::string(shown)}));
    for (int descriptor : {connection, listening, lock}) ::close(descriptor);
}

// Only a copy that keeps the lock and never answers, within the waits, ends a start.
TEST_F(ApplicationInstanceTest, AStartBesideACopyThatNeverAnswersSaysSoAndEnds) {
    const ApplicationInstance::Waits none{.answer = 0ms, .starting = 0ms, .release = 0ms};
    struct Case {
        const char* name;
        ApplicationInstance::Locations locations;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"reached, silent", locations(settings), {std::string(stillStarting), std::string(noAnswer)}},
        {"never reachable",
         {.lockFile = root / "unreachable" / "instance.lock", .runtimeLockFile = std::nullopt, .socket = std::nullopt},
         {std::string(waitingForIt), std::string(noAnswer)}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ApplicationInstance::Claim running = ApplicationInstance::claim(row.locations);
        ASSERT_NE(running.instance, nullptr);
        std::vector<std::string> lines;
        auto say = [&](std::string_view line) { lines.emplace_back(line); };
        EXPECT_EQ(ApplicationInstance::claimOrAskToShow(row.locations, none, say), nullptr);
        EXPECT_EQ(lines, row.lines);
    }
}

TEST_F(ApplicationInstanceTest, TheSocketGoesWhereItsPathFitsASocketAddress) {
    const fs::path longDirectory = root / std::string(120, 'r');
    struct Case {
        const char* name;
        fs::path settingsDirectory;
        std::optional<fs::path> runtimeDirectory;
        std::optional<fs::path> socketDirectory;
    };
    const Case cases[] = {
        {"in the runtime directory", settings, runtime, runtime},
        {"without one, beside the lock", settings, std::nullopt, settings},
        {"a runtime path too long: beside the lock", settings, longDirectory, settings},
        {"neither fits: none", longDirectory, longDirectory, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto found = ApplicationInstance::Locations::in(row.settingsDirectory, row.runtimeDirectory);
        EXPECT_EQ(found.lockFile, row.settingsDirectory / "instance.lock");
        EXPECT_EQ(found.runtimeLockFile ? std::optional(found.runtimeLockFile->parent_path()) : std::nullopt,
                  row.runtimeDirectory);
        EXPECT_EQ(found.socket ? std::optional(found.socket->parent_path()) : std::nullopt, row.socketDirectory);
        if (found.socket) {
            EXPECT_EQ(found.socket->extension(), ".socket");
        }
    }

    // No socket at all: a second start still ends, with nothing to ask.
    ApplicationInstance::Locations unreachable{
        .lockFile = settings / "instance.lock", .runtimeLockFile = std::nullopt, .socket = std::nullopt};
    ApplicationInstance::Claim first = ApplicationInstance::claim(unreachable);
    ApplicationInstance::Claim second = ApplicationInstance::claim(unreachable);
    ASSERT_NE(first.instance, nullptr);
    EXPECT_TRUE(first.instance->isGuarded());
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_FALSE(second.request);
}

}  // namespace
}  // namespace corvaline
