#pragma once

// The one observable state of the application: the run state (RunState: ready, paused or
// disabled, and why) and what only the windows show, the session's suggestion counters and the
// report and settings page waiting to open.
//
//     auto appState = std::make_shared<AppState>();
//     SubscriptionToken token = appState->status().subscribe([](const AppState::Status& status) { ... });
//     appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
//
// AppState decides nothing: each setter stores and logs. Every field announces before it is
// stored (Observable), and objectWillChange() fires before any of them changes, the run state's
// and these alike. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Application/Runtime/State/RunState.h"
#include "Application/Services/Support/SupportReportDraft.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class AppState final : public RunState {
public:
    enum class SettingsDestination { general,
                                     reportIssue };

    // The model that serves suggestions, by name ("HuggingFaceTB/SmolLM2-135M", "Embedded
    // trigram model"), and why it is not the one chosen when it is not.
    struct ServingModel {
        std::string name{};
        std::optional<std::string> note{};
        // The chosen model, while it installs and this one serves in its place.
        std::optional<std::string> installing{};
        bool operator==(const ServingModel&) const = default;
    };

    AppState();

    const Observable<int64_t>& suggestionsAccepted() const { return suggestionsAccepted_; }
    const Observable<int64_t>& suggestionsShown() const { return suggestionsShown_; }
    const Observable<int64_t>& suggestionsDismissed() const { return suggestionsDismissed_; }
    const Observable<std::optional<SupportReportDraft>>& pendingReportData() const { return pendingReportData_; }
    const Observable<std::optional<SettingsDestination>>& pendingSettingsDestination() const {
        return pendingSettingsDestination_;
    }
    // Absent until a model has been loaded.
    const Observable<std::optional<ServingModel>>& servingModel() const { return servingModel_; }

    // Accepted over shown, once at least one suggestion was shown.
    std::optional<double> acceptanceRate() const;

    // Logs the three counters, then sets accepted, shown and dismissed to 0 in that order.
    void resetSessionStats();

    // Stores the value, then logs the change.
    void setSuggestionsAccepted(int64_t value);
    void setSuggestionsShown(int64_t value);
    void setSuggestionsDismissed(int64_t value);
    void setPendingReportData(std::optional<SupportReportDraft> draft);
    void setPendingSettingsDestination(std::optional<SettingsDestination> destination);
    void setServingModel(std::optional<ServingModel> model);

private:
    Observable<int64_t> suggestionsAccepted_;
    Observable<int64_t> suggestionsShown_;
    Observable<int64_t> suggestionsDismissed_;
    Observable<std::optional<SupportReportDraft>> pendingReportData_;
    Observable<std::optional<SettingsDestination>> pendingSettingsDestination_;
    Observable<std::optional<ServingModel>> servingModel_;
};

// The case names ("general", "reportIssue"); the run state's cases are named beside RunState.
std::string_view name(AppState::SettingsDestination destination);

}  // namespace corvaline
