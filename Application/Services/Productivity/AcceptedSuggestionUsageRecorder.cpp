#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"

#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/NoDestructor.h"

namespace corvaline {

const std::shared_ptr<AcceptedSuggestionUsageRecorder>& AcceptedSuggestionUsageRecorder::shared() {
    static NoDestructor<std::shared_ptr<AcceptedSuggestionUsageRecorder>> recorder(
        std::make_shared<AcceptedSuggestionUsageRecorder>(std::weak_ptr<AppState>(), ProductAnalyticsService::shared(),
                                                          ProductivityStatsStore::shared()));
    return *recorder;
}

AcceptedSuggestionUsageRecorder::AcceptedSuggestionUsageRecorder(
    std::weak_ptr<AppState> appState, std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry,
    std::shared_ptr<ProductivityStatsStore> productivityStats)
    : appState_(std::move(appState)),
      autocompleteTelemetry_(autocompleteTelemetry ? std::move(autocompleteTelemetry)
                                                   : std::shared_ptr<AutocompleteTelemetrySink>(ProductAnalyticsService::shared())),
      productivityStats_(std::move(productivityStats)) {}

void AcceptedSuggestionUsageRecorder::attach(std::weak_ptr<AppState> appState) {
    CORVALINE_ASSERT_MAIN_THREAD();
    appState_ = std::move(appState);
}

void AcceptedSuggestionUsageRecorder::recordAcceptedSuggestion(const std::string& acceptedText,
                                                               const SuggestionSurfaceState& /*surface*/,
                                                               const std::optional<std::string>& /*appBundleId*/,
                                                               AcceptedSuggestionSource /*source*/) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The lease first: it holds the consent as it is when the acceptance starts.
    const AutocompleteTelemetryRecordingLease lease = autocompleteTelemetry_->makeAcceptanceRecordingLease();
    if (auto appState = appState_.lock()) appState->setSuggestionsAccepted(appState->suggestionsAccepted().value() + 1);
    autocompleteTelemetry_->recordSuggestionAccepted(lease);
    Task<void>::start([statistics = productivityStats_, acceptedText]() -> Async<void> {
        statistics->recordAcceptedSuggestion(acceptedText, Clock::now());
        co_return;
    });
}

}  // namespace corvaline
