#pragma once

// The one observable run state of the application.
//
//     auto appState = std::make_shared<AppState>();
//     SubscriptionToken token = appState->status().subscribe([](const AppState::Status& status) { ... });
//     appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
//
// AppState decides nothing: each transition sets several published fields together and logs
// one line. Any transition may follow any other, also the one to the state already held
// (observers are told again); callers that want no repeated notification compare first.
// Every field announces before it is stored (Observable), and objectWillChange() fires
// before any of them changes. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Application/Services/Support/SupportReportDraft.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class AppState final {
public:
    enum class Status { ready, paused, disabled };
    enum class PermissionRequirement { accessibility, textFieldAccessRefresh };
    enum class ModelRecoveryRequirement { modelDownload };
    enum class SettingsDestination { general, reportIssue };

    AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }

    const Observable<Status>& status() const { return status_; }
    const Observable<std::optional<PermissionRequirement>>& permissionRequirement() const { return permissionRequirement_; }
    const Observable<std::optional<ModelRecoveryRequirement>>& modelRecoveryRequirement() const {
        return modelRecoveryRequirement_;
    }
    const Observable<std::string>& modeLabel() const { return modeLabel_; }
    const Observable<int64_t>& suggestionsAccepted() const { return suggestionsAccepted_; }
    const Observable<int64_t>& suggestionsShown() const { return suggestionsShown_; }
    const Observable<int64_t>& suggestionsDismissed() const { return suggestionsDismissed_; }
    const Observable<std::optional<SupportReportDraft>>& pendingReportData() const { return pendingReportData_; }
    const Observable<std::optional<SettingsDestination>>& pendingSettingsDestination() const {
        return pendingSettingsDestination_;
    }

    // "Ready for suggestions", "Paused — Toggle from menu bar to resume", or the mode label while disabled.
    std::string statusDescription() const;
    // The system symbol of the status.
    std::string_view statusIcon() const;
    // Accepted over shown, once at least one suggestion was shown.
    std::optional<double> acceptanceRate() const;

    void setReady();
    void setPaused();
    void setDisabled(std::string reason, std::optional<PermissionRequirement> permissionRequirement);
    void setModelRecoveryRequired(std::string reason);
    // The same effect as setModelRecoveryRequired; the caller's meaning differs.
    void setModelRecoveryInProgress(std::string reason);
    // Logs the three counters, then sets accepted, shown and dismissed to 0 in that order.
    void resetSessionStats();

    // Stores the value, then logs the change.
    void setSuggestionsAccepted(int64_t value);
    void setSuggestionsShown(int64_t value);
    void setSuggestionsDismissed(int64_t value);
    void setPendingReportData(std::optional<SupportReportDraft> draft);
    void setPendingSettingsDestination(std::optional<SettingsDestination> destination);

private:
    void apply(Status status, std::optional<PermissionRequirement> permission,
               std::optional<ModelRecoveryRequirement> modelRecovery, std::string label);
    void setModelRecovery(std::string reason);

    ObjectWillChange objectWillChange_;
    Observable<Status> status_;
    Observable<std::optional<PermissionRequirement>> permissionRequirement_;
    Observable<std::optional<ModelRecoveryRequirement>> modelRecoveryRequirement_;
    Observable<std::string> modeLabel_;
    Observable<int64_t> suggestionsAccepted_;
    Observable<int64_t> suggestionsShown_;
    Observable<int64_t> suggestionsDismissed_;
    Observable<std::optional<SupportReportDraft>> pendingReportData_;
    Observable<std::optional<SettingsDestination>> pendingSettingsDestination_;
};

// The case names ("ready", "accessibility", "modelDownload", "reportIssue").
std::string_view name(AppState::Status status);
std::string_view name(AppState::PermissionRequirement requirement);
std::string_view name(AppState::ModelRecoveryRequirement requirement);
std::string_view name(AppState::SettingsDestination destination);
// The status's text value: "Ready", "Paused", "Disabled".
std::string_view rawValue(AppState::Status status);

}  // namespace corvaline
