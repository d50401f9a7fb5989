#pragma once

// Fans one accepted Tab step out to the three places that count acceptances: the run state's
// counter, the productivity statistics and the analytics counters.
//
//     auto recorder = AcceptedSuggestionUsageRecorder::shared();
//     recorder->attach(appState);                        // once, at launch
//     recorder->recordAcceptedSuggestion(text, surface, bundleId, AcceptedSuggestionSource::capturedTab);
//
// The analytics lease is taken first, then AppState counts, then the lease is handed back; the
// statistics are written in a main-thread task started by the call, so they change shortly
// after it returns. Only the accepted text matters: surface, app and source travel along.
// Keeps no counters of its own and never keeps the AppState alive. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/Telemetry/AutocompleteTelemetrySink.h"
#include "Application/Runtime/Telemetry/AcceptedSuggestionUsageRecording.h"
#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/UI/State/AppState.h"

namespace corvaline {

class AcceptedSuggestionUsageRecorder final : public AcceptedSuggestionUsageRecording {
public:
    // The recorder of the process: no AppState, ProductAnalyticsService::shared() and
    // ProductivityStatsStore::shared(); made on first use.
    static const std::shared_ptr<AcceptedSuggestionUsageRecorder>& shared();

    // Without a sink, ProductAnalyticsService::shared().
    AcceptedSuggestionUsageRecorder(std::weak_ptr<AppState> appState,
                                    std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry,
                                    std::shared_ptr<ProductivityStatsStore> productivityStats);

    // Replaces the AppState (an empty pointer detaches).
    void attach(std::weak_ptr<AppState> appState);

    void recordAcceptedSuggestion(const std::string& acceptedText, const SuggestionSurfaceState& surface,
                                  const std::optional<std::string>& appBundleId,
                                  AcceptedSuggestionSource source) override;

private:
    std::weak_ptr<AppState> appState_;
    std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry_;
    std::shared_ptr<ProductivityStatsStore> productivityStats_;
};

}  // namespace corvaline
