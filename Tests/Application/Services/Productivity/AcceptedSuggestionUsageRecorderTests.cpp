#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"

#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Records the order of the calls and which lease came back.
class RecordingSink final : public AutocompleteTelemetrySink {
public:
    explicit RecordingSink(std::vector<std::string>& log, std::weak_ptr<AppState> appState)
        : log_(log), appState_(std::move(appState)) {}

    void recordWritingActivity() override { log_.push_back("activity"); }
    void recordSuggestionShown() override { log_.push_back("shown"); }
    AutocompleteTelemetryRecordingLease makeAcceptanceRecordingLease() override {
        log_.push_back("lease at " + countNow());
        return AutocompleteTelemetryRecordingLease{.consentEnabledAtIssue = true,
                                                   .consentGeneration = ++issued,
                                                   .eventDate = Clock::now(),
                                                   .issuer = nullptr};
    }
    void recordSuggestionAccepted(const AutocompleteTelemetryRecordingLease& lease) override {
        log_.push_back("accepted lease " + std::to_string(lease.consentGeneration.value_or(0)) + " at " + countNow());
    }

    uint64_t issued = 0;

private:
    std::string countNow() const {
        auto appState = appState_.lock();
        return appState ? std::to_string(appState->suggestionsAccepted().value()) : "-";
    }
    std::vector<std::string>& log_;
    std::weak_ptr<AppState> appState_;
};

class AcceptedSuggestionUsageRecorderTest : public ::testing::Test {
protected:
    static SuggestionSurfaceState surface() {
        SuggestionSurfaceState state;
        state.surfaceID = "slack:1";
        state.draft = "Thanks, see you tomorrow";
        return state;
    }
    int64_t statisticsAccepted() const { return statistics->snapshot().value().acceptedAllTime; }

    TestExecutor executor;
    TemporaryUserDefaults temporary;
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::vector<std::string> log;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>(log, appState);
    std::shared_ptr<ProductivityStatsStore> statistics = std::make_shared<ProductivityStatsStore>(
        temporary.defaults(), *Calendar::gregorian({.localeIdentifier = "en_US", .timeZoneIdentifier = "GMT", .firstWeekday = 2, .minimumDaysInFirstWeek = 4}));
    AcceptedSuggestionUsageRecorder recorder{appState, sink, statistics};
};

TEST_F(AcceptedSuggestionUsageRecorderTest, takesTheLeaseFirstCountsAtReturnAndWritesTheStatisticsOnALaterTurn) {
    recorder.recordAcceptedSuggestion("Thanks, see you tomorrow", surface(), "com.tinyspeck.slackmacgap",
                                      AcceptedSuggestionSource::capturedTab);
    EXPECT_EQ(log, (std::vector<std::string>{"lease at 0", "accepted lease 1 at 1"}));
    EXPECT_EQ(appState->suggestionsAccepted().value(), 1);
    EXPECT_EQ(statisticsAccepted(), 0);
    executor.runUntilIdle();
    EXPECT_EQ(statisticsAccepted(), 1);
    EXPECT_EQ(statistics->snapshot().value().savedSecondsAllTime, 8);
}

TEST_F(AcceptedSuggestionUsageRecorderTest, bothSourcesAndAnyTextCountTheSameAndTheAppStateIsOptional) {
    recorder.recordAcceptedSuggestion("same", surface(), std::nullopt, AcceptedSuggestionSource::capturedTab);
    recorder.recordAcceptedSuggestion("same", surface(), std::nullopt, AcceptedSuggestionSource::bufferedRepeat);
    recorder.recordAcceptedSuggestion("", surface(), std::nullopt, AcceptedSuggestionSource::bufferedRepeat);
    executor.runUntilIdle();
    EXPECT_EQ(appState->suggestionsAccepted().value(), 3);
    EXPECT_EQ(statisticsAccepted(), 3);
    EXPECT_EQ(sink->issued, 3u);

    // Detached, and then with the state gone: the statistics and analytics still count.
    recorder.attach({});
    recorder.recordAcceptedSuggestion("one more", surface(), std::nullopt, AcceptedSuggestionSource::capturedTab);
    EXPECT_EQ(appState->suggestionsAccepted().value(), 3);
    recorder.attach(appState);
    appState.reset();
    recorder.recordAcceptedSuggestion("and more", surface(), std::nullopt, AcceptedSuggestionSource::capturedTab);
    executor.runUntilIdle();
    EXPECT_EQ(statisticsAccepted(), 5);
    EXPECT_EQ(sink->issued, 5u);
    EXPECT_EQ(log.back(), "accepted lease 5 at -");
}

TEST(AcceptedSuggestionSource, onlyTheExactRawValuesMakeASource) {
    EXPECT_EQ(acceptedSuggestionSource("capturedTab"), AcceptedSuggestionSource::capturedTab);
    EXPECT_EQ(acceptedSuggestionSource("bufferedRepeat"), AcceptedSuggestionSource::bufferedRepeat);
    for (const char* other : {"tab", "CapturedTab", "capturedtab", "", "bufferedRepeat "}) {
        EXPECT_FALSE(acceptedSuggestionSource(other).has_value()) << other;
    }
    EXPECT_EQ(rawValue(AcceptedSuggestionSource::bufferedRepeat), "bufferedRepeat");
}

}  // namespace
}  // namespace corvaline
