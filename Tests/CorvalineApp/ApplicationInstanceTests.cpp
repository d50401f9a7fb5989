// One instance per state, in one process: each claim stands for a start of the application.

#include "CorvalineApp/ApplicationInstance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
