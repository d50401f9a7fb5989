#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"

#include "Application/Services/AppAnalytics/ProductAnalyticsClient.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Diagnostics/DiagnosticLogCapture.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Network/NetworkSession.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Tests/Application/Services/AppAnalytics/ProductAnalyticsTestSupport.h"
#include "Tests/Main/Settle.h"
#include "Tests/Platform/Network/RecordingServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using analytics_testing::FakeIdentity;
using analytics_testing::ScriptedTransport;
using nlohmann::json;
using Answer = testing::RecordingServer::Answer;
using Seen = testing::RecordingServer::Seen;
using Lines = std::vector<std::string>;

// 2024-05-10T12:00:00Z and 23:59:59Z.
const Date noon = Date{.secondsSince1970 = 1715299200 + 43200};
const Date beforeMidnight = Date{.secondsSince1970 = 1715299200 + 86400 - 1};

// The analytics lines among what was logged.
Lines analyticsLines(const DiagnosticLogCapture& capture) {
    Lines lines;
    for (const std::string& line : capture.lines()) {
        if (line.starts_with("[ProductAnalytics] ")) lines.push_back(line);
    }
    return lines;
}

SuggestionSurfaceState surface() {
    SuggestionSurfaceState state;
    state.surfaceID = "field";
    state.revisionId = 1;
    return state;
}

json dayJSON(const std::string& day, int64_t active, int64_t shown, int64_t accepted, int64_t revision, int64_t acknowledged) {
    return {{"day", day},
            {"counters", {{"activeSignal", active}, {"suggestionsShown", shown}, {"suggestionsAccepted", accepted}}},
            {"revision", revision},
            {"acknowledgedRevision", acknowledged}};
}

class ProductAnalyticsServiceTest : public ::testing::Test {
protected:
    ProductAnalyticsServiceTest() {
        executor.setDate(noon);
        server.respond([this](const Seen&) {
            MutexLock lock(answersMutex);
            if (answers.empty()) return Answer{.status = 200, .body = R"({"ok":true})"};
            Answer answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~ProductAnalyticsServiceTest() override {
        service.reset();
        recorder.reset();
        EXPECT_TRUE(workers->waitUntilIdle(10s));
        executor.runUntilIdle();
    }

    void answer(std::initializer_list<Answer> next) {
        MutexLock lock(answersMutex);
        answers.insert(answers.end(), next.begin(), next.end());
    }
    void seed(const json& days) {
        const std::string text = json{{"days", days}}.dump();
        temporary.defaults()->setData(store->stateKey(), PreferenceData(text.begin(), text.end()));
    }
    json stored() const {
        auto data = temporary.defaults()->data(store->stateKey());
        return data ? json::parse(std::string(data->begin(), data->end())) : json();
    }
    std::optional<json> storedDay(const std::string& day) const {
        const json state = stored();
        for (const json& entry : state["days"]) {
            if (entry["day"] == day) return entry;
        }
        return std::nullopt;
    }
    // Runs the executor until `done` holds, letting the network's threads post back.
    template <class Predicate>
    bool runUntil(Predicate done) {
        return testing::runUntil(executor, done);
    }
    bool runUntilRequests(size_t count) {
        return runUntil([&] { return server.requests().size() >= count; });
    }
    // Until the service sleeps for the `count`-th time (every sleep goes through `sleeps`).
    bool runUntilSleeps(size_t count) {
        return runUntil([&] { return sleeps.size() >= count; });
    }
    bool runUntilPassEnds() {
        return runUntil([&] { return !service->isUploading(); });
    }
    void makeService(std::optional<std::vector<double>> retryDelays = std::nullopt) {
        service = ProductAnalyticsService::make(
            apiBaseURL, {.store = store,
                         .sender = client,
                         .now = {},
                         .sleepForSeconds =
                             [this](double seconds) {
                                 sleeps.push_back(seconds);
                                 return ProductAnalyticsService::defaultSleepForSeconds(seconds);
                             },
                         .consentState = consent,
                         .retryDelays = retryDelays});
        recorder = std::make_shared<AcceptedSuggestionUsageRecorder>(appState, service, statistics);
    }
    void accept() { recorder->recordAcceptedSuggestion("see you", surface(), "com.tinyspeck.slackmacgap", AcceptedSuggestionSource::capturedTab); }

    TestExecutor executor;
    testing::RecordingServer server;
    Mutex answersMutex;
    std::deque<Answer> answers GUARDED_BY(answersMutex);
    TemporaryUserDefaults temporary;
    const std::string apiBaseURL = server.url("/api");
    std::shared_ptr<WorkerPool> workers = std::make_shared<WorkerPool>("com.corvaline.analytics-tests", 2);
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>(apiBaseURL);
    std::shared_ptr<ProductAnalyticsClient> client =
        std::make_shared<ProductAnalyticsClient>(std::make_shared<NetworkSession>(workers), apiBaseURL, "9.9.9", identity);
    std::shared_ptr<ProductAnalyticsStore> store =
        std::make_shared<ProductAnalyticsStore>(temporary.defaults(), apiBaseURL, "release");
    std::shared_ptr<ProductAnalyticsConsentState> consent = std::make_shared<ProductAnalyticsConsentState>();
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<ProductivityStatsStore> statistics =
        std::make_shared<ProductivityStatsStore>(temporary.defaults(), *Calendar::gregorian({.localeIdentifier = "en_US",
                                                                                             .timeZoneIdentifier = "GMT",
                                                                                             .firstWeekday = 2,
                                                                                             .minimumDaysInFirstWeek = 4}));
    std::vector<double> sleeps;
    std::shared_ptr<ProductAnalyticsService> service;
    std::shared_ptr<AcceptedSuggestionUsageRecorder> recorder;
};

TEST_F(ProductAnalyticsServiceTest, countsWritesAndUploadsADayThroughRepairRejectionRetriesAndAFollowUp) {
    DiagnosticLogCapture capture;
    executor.setDate(beforeMidnight);
    // Left pending by an earlier run: start() sends it at once.
    seed(json::array({dayJSON("2024-05-09", 1, 1, 0, 1, 0)}));
    makeService();
    service->start();
    service->start();
    ASSERT_TRUE(runUntilRequests(1));
    ASSERT_TRUE(runUntilPassEnds());
    EXPECT_EQ(storedDay("2024-05-09").value()["acknowledgedRevision"], 1);
    EXPECT_TRUE(sleeps.empty());

    // Just before midnight: activity, two shown suggestions; the acceptances come after midnight.
    executor.setDate(Date{.secondsSince1970 = beforeMidnight.secondsSince1970 + 0.9});
    service->recordWritingActivity();
    service->recordWritingActivity();
    service->recordSuggestionShown();
    service->recordSuggestionShown();
    executor.advance(100ms);  // 00:00:00.000
    accept();
    accept();
    accept();
    EXPECT_EQ(appState->suggestionsAccepted().value(), 3);
    executor.advance(149ms);
    EXPECT_FALSE(storedDay("2024-05-10").has_value());
    executor.advance(1ms);
    EXPECT_EQ(storedDay("2024-05-10"), dayJSON("2024-05-10", 1, 2, 1, 1, 0));
    EXPECT_FALSE(storedDay("2024-05-11").has_value());
    EXPECT_EQ(statistics->snapshot().value().acceptedAllTime, 3);

    // 30 s after the write: the backend no longer knows the install, then rejects the day.
    answer({Answer{.status = 401, .body = R"({"ok":false,"error":"UNKNOWN_INSTALL"})"},
            Answer{.status = 400, .body = R"({"ok":false,"error":"invalid_day"})"}});
    executor.advance(29'999ms);
    executor.runUntilIdle();
    EXPECT_EQ(server.requests().size(), 1u);
    executor.advance(1ms);
    ASSERT_TRUE(runUntilRequests(3));
    ASSERT_TRUE(runUntilPassEnds());
    EXPECT_EQ(identity->repairs, 1);
    const std::vector<Seen> seen = server.requests();
    for (size_t index : {1, 2}) {
        EXPECT_EQ(seen[index].method, "POST");
        EXPECT_EQ(seen[index].path, "/api/product-analytics/daily");
        EXPECT_EQ(json::parse(seen[index].body), json::parse(R"({"schema":1,"revision":1,"day":"2024-05-10",
            "activeSignal":1,"suggestionsShown":2,"suggestionsAccepted":1})"));
        EXPECT_EQ(seen[index].header("Content-Type"), "application/json");
        EXPECT_EQ(seen[index].header("X-Corvaline-App-Version"), "9.9.9");
        EXPECT_EQ(seen[index].header("X-Corvaline-Signature"), "signature");
    }
    EXPECT_EQ(seen[1].header("X-Corvaline-Install-Id"), "install-1");
    EXPECT_EQ(seen[2].header("X-Corvaline-Install-Id"), "install-2");
    EXPECT_EQ(storedDay("2024-05-10").value()["acknowledgedRevision"], 1);
    EXPECT_EQ(analyticsLines(capture), (Lines{"[ProductAnalytics] Dropped invalid daily snapshot for 2024-05-10: http_400:invalid_day"}));
    capture.clear();

    // A new day that the backend cannot take for now: retried after 5, 30 and 120 s.
    answer({Answer{.status = 503}, Answer{.status = 503}, Answer{.status = 503}, Answer{.status = 503}});
    service->recordSuggestionShown();
    executor.advance(250ms);
    executor.advance(30s);
    ASSERT_TRUE(runUntilRequests(4));
    ASSERT_TRUE(runUntilSleeps(5));
    EXPECT_EQ(sleeps, (std::vector<double>{0.25, 30, 0.25, 30, 5}));

    // Meanwhile another suggestion is shown and written: one more pass is due after this one.
    service->recordSuggestionShown();
    executor.advance(250ms);
    EXPECT_EQ(storedDay("2024-05-11").value()["revision"], 2);
    EXPECT_TRUE(service->isUploading());
    executor.advance(4750ms);
    ASSERT_TRUE(runUntilRequests(5));
    ASSERT_TRUE(runUntilSleeps(7));
    executor.advance(30s);
    ASSERT_TRUE(runUntilRequests(6));
    ASSERT_TRUE(runUntilSleeps(8));
    executor.advance(120s);
    ASSERT_TRUE(runUntilRequests(7));
    ASSERT_TRUE(runUntilSleeps(9));  // the follow-up pass waits its 30 s
    EXPECT_EQ(sleeps, (std::vector<double>{0.25, 30, 0.25, 30, 5, 0.25, 30, 120, 30}));
    EXPECT_EQ(analyticsLines(capture), (Lines{"[ProductAnalytics] Upload retries exhausted for 2024-05-11: http_503"}));
    EXPECT_EQ(storedDay("2024-05-11").value()["acknowledgedRevision"], 0);
    EXPECT_EQ(json::parse(server.requests()[6].body)["revision"], 1);

    // The follow-up, 30 s after the pass ended, sends the newer revision; then all is quiet.
    executor.advance(30s);
    ASSERT_TRUE(runUntilRequests(8));
    ASSERT_TRUE(runUntilPassEnds());
    EXPECT_EQ(json::parse(server.requests()[7].body)["revision"], 2);
    EXPECT_EQ(storedDay("2024-05-11").value()["acknowledgedRevision"], 2);
    executor.advance(1h);
    executor.runUntilIdle();
    EXPECT_EQ(server.requests().size(), 8u);
    EXPECT_EQ(identity->repairs, 1);
}

TEST_F(ProductAnalyticsServiceTest, switchingAnalyticsOffDuringARetryPauseSendsNothingMoreAndErasesEverything) {
    makeService();
    service->start();
    executor.runUntilIdle();
    answer({Answer{.status = 503}});
    service->recordSuggestionShown();
    executor.advance(250ms);
    executor.advance(30s);
    ASSERT_TRUE(runUntilRequests(1));
    ASSERT_TRUE(runUntilSleeps(3));  // 0.25, 30, then the 5 s pause

    const AutocompleteTelemetryRecordingLease lease = service->makeAcceptanceRecordingLease();
    service->recordSuggestionShown();  // staged, never written
    service->setAnalyticsEnabled(false);
    EXPECT_FALSE(service->isUploading());
    EXPECT_FALSE(service->hasPendingWrite());
    executor.advance(1h);
    executor.runUntilIdle();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(stored(), json::parse(R"({"days":[]})"));
    EXPECT_EQ(temporary.defaults()->flag("Corvaline.productAnalytics.enabled.release"), false);
    EXPECT_FALSE(consent->isEnabled());

    // Off: nothing is staged. On again: a fresh generation, and the old lease no longer counts.
    service->recordSuggestionShown();
    EXPECT_TRUE(service->stagedCounters().empty());
    service->setAnalyticsEnabled(true);
    service->recordSuggestionShown();
    service->recordSuggestionAccepted(lease);
    executor.advance(250ms);
    EXPECT_EQ(storedDay("2024-05-10").value()["counters"], json::parse(R"({"activeSignal":1,"suggestionsShown":1,"suggestionsAccepted":0})"));
    EXPECT_EQ(temporary.defaults()->flag("Corvaline.productAnalytics.enabled.release"), true);
}

TEST_F(ProductAnalyticsServiceTest, nothingIsRecordedBeforeStartAndAnAcceptanceNeedsAShownSuggestion) {
    makeService();
    service->recordWritingActivity();
    service->recordSuggestionShown();
    accept();
    executor.advance(1s);
    EXPECT_EQ(stored(), json::parse(R"({"days":[]})"));
    EXPECT_TRUE(service->stagedCounters().empty());

    service->start();
    accept();  // no suggestion open yet
    service->recordWritingActivity();
    EXPECT_EQ(service->stagedCounters().at("2024-05-10"), (ProductAnalyticsCounters{.activeSignal = 1}));
    service->recordSuggestionShown();
    accept();
    accept();
    service->recordSuggestionShown();
    accept();
    EXPECT_EQ(service->stagedCounters().at("2024-05-10"),
              (ProductAnalyticsCounters{.activeSignal = 1, .suggestionsShown = 2, .suggestionsAccepted = 2}));
    // A lease of a sink that issues none never counts.
    service->recordSuggestionShown();
    service->recordSuggestionAccepted(NoOpAutocompleteTelemetrySink().makeAcceptanceRecordingLease());
    EXPECT_EQ(service->stagedCounters().at("2024-05-10").suggestionsAccepted, 2);
}

TEST_F(ProductAnalyticsServiceTest, keepsTheFirstThreeUsableRetryDelays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<std::vector<double>> given;
        std::vector<double> kept;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {5, 30, 120}},
        {std::vector<double>{5, nan, -1, 30, 120, 600}, {5, 30, 120}},
        {std::vector<double>{infinity, 0, 2}, {0, 2}},
        {std::vector<double>{}, {}},
    };
    for (const Case& c : cases) {
        makeService(c.given);
        EXPECT_EQ(service->retryDelays(), c.kept);
    }
}

TEST_F(ProductAnalyticsServiceTest, theDefaultSleeperBoundsItsDurationAndEndsEarlyWhenCancelled) {
    struct Case {
        double seconds;
        std::chrono::milliseconds lasts;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{-1, 0ms}, Case{nan, 0ms}, Case{2.5, 2500ms}, Case{7200, 3'600'000ms}}) {
        SCOPED_TRACE(c.seconds);
        const uint64_t started = Clock::uptimeNanoseconds();
        auto task = Task<void>::start([seconds = c.seconds]() -> Async<void> {
            co_await ProductAnalyticsService::defaultSleepForSeconds(seconds);
        });
        executor.runUntilIdle();
        while (!task.isFinished() && executor.advanceToNextTimer()) {
        }
        EXPECT_TRUE(task.isFinished());
        EXPECT_EQ(Clock::uptimeNanoseconds() - started, uint64_t(std::chrono::nanoseconds(c.lasts).count()));
    }
    auto task = Task<void>::start([]() -> Async<void> { co_await ProductAnalyticsService::defaultSleepForSeconds(60); });
    executor.runUntilIdle();
    task.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_NO_THROW(task.result());
}

}  // namespace
}  // namespace corvaline
