#include "Platform/Updates/Updater.h"

#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Network/NetworkSession.h"
#include "Tests/Main/Settle.h"
#include "Tests/Platform/Network/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace corvaline::updates {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Outcome = Updater::Outcome;

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() { desktop().reset(); }
    ~UpdaterTest() override {
        while (desktop().answerAlert(std::nullopt)) {
        }
        updater.reset();
        EXPECT_TRUE(workers->waitUntilIdle(10s));
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    template <class Predicate>
    bool runUntil(Predicate done) {
        return testing::runUntil(executor, done);
    }
    std::shared_ptr<Updater> makeUpdater(std::string feedPath = "/releases.json") {
        return Updater::make({.feedURL = server.url(feedPath),
                              .currentVersion = "1.2.0",
                              .applicationName = "Corvaline",
                              .transport = std::make_shared<NetworkSession>(workers),
                              .automaticCheckInterval = Updater::weekly});
    }
    // The user asks; the check's alert is answered and its result returned.
    Updater::CheckResult askAndAnswer() {
        Task<Updater::CheckResult> task = updater->checkForUpdates();
        EXPECT_TRUE(runUntil([] { return desktop().waitingAlertCount() == 1; }));
        desktop().answerAlert(0);
        EXPECT_TRUE(runUntil([&] { return task.isFinished(); }));
        return task.result();
    }

    TestExecutor executor;
    testing::LoopbackServer server;
    std::shared_ptr<WorkerPool> workers = std::make_shared<WorkerPool>("com.corvaline.updater-tests", 2);
    std::shared_ptr<Updater> updater = makeUpdater();
};

TEST_F(UpdaterTest, aUserCheckTellsWhetherTheFeedHasANewerVersion) {
    struct Case {
        std::string feed;
        Updater::CheckResult result;
        std::string message;
        std::string informative;
    };
    const std::vector<Case> cases = {
        {R"({"releases": [{"version": "1.1.9"}, {"version": "1.10.0", "notes": "Faster"}, {"version": "1.3"}]})",
         {Outcome::updateAvailable, "1.10.0"},
         "A new version of Corvaline is available!",
         "Corvaline 1.10.0 is now available — you have 1.2.0. Install it with your system's software manager."},
        {R"({"releases": [{"version": "1.2"}, {"version": "beta"}, {"version": "1.0.7"}]})",
         {Outcome::upToDate, "1.2"},
         "You're up to date!",
         "Corvaline 1.2.0 is currently the newest version available."},
        {R"({"releases": "soon"})", {Outcome::failed, std::nullopt}, "Update Error!", "Corvaline could not check for updates. Please try again later."},
        {"<html>", {Outcome::failed, std::nullopt}, "Update Error!", "Corvaline could not check for updates. Please try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed);
        desktop().reset();
        server.serve("/releases.json", c.feed);
        EXPECT_EQ(askAndAnswer(), c.result);
        const std::vector<desktop::AlertRecord> alerts = desktop().alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].alert.messageText, c.message);
        EXPECT_EQ(alerts[0].alert.informativeText, c.informative);
        EXPECT_EQ(alerts[0].alert.buttons, std::vector<std::string>{"OK"});
    }
    // A feed that is not there fails the same way.
    updater = makeUpdater("/missing.json");
    desktop().reset();
    EXPECT_EQ(askAndAnswer().outcome, Outcome::failed);
}

// Without a release feed no later try can succeed: the alert says what is missing, not to try
// again, and an automatic check keeps quiet.
TEST_F(UpdaterTest, aCheckWithoutAFeedSaysThatNoneIsConfigured) {
    updater = Updater::make({.currentVersion = "1.2.0", .transport = std::make_shared<NetworkSession>(workers)});
    EXPECT_EQ(askAndAnswer(), (Updater::CheckResult{Outcome::notConfigured, std::nullopt}));
    const std::vector<desktop::AlertRecord> alerts = desktop().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.style, desktop::AlertStyle::informational);
    EXPECT_EQ(alerts[0].alert.messageText, "No release feed is configured.");
    EXPECT_EQ(alerts[0].alert.informativeText,
              "Corvaline 1.2.0 has no release feed to check, so it cannot look for a newer version. "
              "New versions come with your system's software manager.");

    desktop().reset();
    updater->startUpdater();
    executor.advance(Updater::weekly + 1s);
    EXPECT_TRUE(runUntil([] { return true; }));
    EXPECT_TRUE(desktop().alerts().empty());
}

TEST_F(UpdaterTest, automaticChecksRunWeeklyOnceStartedAndSpeakOnlyOfNews) {
    server.serve("/releases.json", R"({"releases": [{"version": "1.2.0"}]})");
    updater->startUpdater();
    updater->startUpdater();
    executor.advance(Updater::weekly - 1s);
    EXPECT_EQ(server.requestCount("/releases.json"), 0u);
    executor.advance(1s);
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/releases.json") == 1; }));
    // The next week is counted from the end of this check: let its answer arrive first.
    ASSERT_TRUE(workers->waitUntilIdle(10s));
    executor.runUntilIdle();
    EXPECT_EQ(desktop().alerts().size(), 0u);

    server.serve("/releases.json", R"({"releases": [{"version": "1.3.0"}]})");
    executor.advance(Updater::weekly);
    ASSERT_TRUE(runUntil([] { return desktop().waitingAlertCount() == 1; }));
    EXPECT_EQ(desktop().alerts()[0].alert.messageText, "A new version of Corvaline is available!");
    desktop().answerAlert(0);
    executor.runUntilIdle();

    // Off: no more checks. The download flag is kept and does nothing.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    executor.advance(4 * Updater::weekly);
    executor.runUntilIdle();
    EXPECT_EQ(server.requestCount("/releases.json"), 2u);
}

TEST(UpdaterVersions, parseDottedNumbersAndCompareWithMissingPartsAsZero) {
    EXPECT_EQ(Updater::parsedVersion("1.2.10"), (std::vector<uint64_t>{1, 2, 10}));
    for (const char* bad : {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2 (45)"}) {
        EXPECT_FALSE(Updater::parsedVersion(bad).has_value()) << bad;
    }
    EXPECT_EQ(Updater::compareVersions({1, 2}, {1, 2, 0}), 0);
    EXPECT_LT(Updater::compareVersions({1, 9}, {1, 10}), 0);
    EXPECT_GT(Updater::compareVersions({2}, {1, 99, 99}), 0);
}

}  // namespace
}  // namespace corvaline::updates
