#include "Application/UI/State/AppState.h"

#include "Diagnostics/DiagnosticLog.h"

#include <utility>

namespace corvaline {

std::string_view name(AppState::Status status) {
    switch (status) {
        case AppState::Status::ready: return "ready";
        case AppState::Status::paused: return "paused";
        case AppState::Status::disabled: return "disabled";
    }
    return "disabled";
}

std::string_view rawValue(AppState::Status status) {
    switch (status) {
        case AppState::Status::ready: return "Ready";
        case AppState::Status::paused: return "Paused";
        case AppState::Status::disabled: return "Disabled";
    }
    return "Disabled";
}

std::string_view name(AppState::PermissionRequirement requirement) {
    switch (requirement) {
        case AppState::PermissionRequirement::accessibility: return "accessibility";
        case AppState::PermissionRequirement::textFieldAccessRefresh: return "textFieldAccessRefresh";
    }
    return "accessibility";
}

std::string_view name(AppState::ModelRecoveryRequirement) { return "modelDownload"; }

std::string_view name(AppState::SettingsDestination destination) {
    switch (destination) {
        case AppState::SettingsDestination::general: return "general";
        case AppState::SettingsDestination::reportIssue: return "reportIssue";
    }
    return "general";
}

AppState::AppState()
    : status_(Status::disabled, &objectWillChange_),
      permissionRequirement_(std::nullopt, &objectWillChange_),
      modelRecoveryRequirement_(std::nullopt, &objectWillChange_),
      modeLabel_("Starting...", &objectWillChange_),
      suggestionsAccepted_(0, &objectWillChange_),
      suggestionsShown_(0, &objectWillChange_),
      suggestionsDismissed_(0, &objectWillChange_),
      pendingReportData_(std::nullopt, &objectWillChange_),
      pendingSettingsDestination_(std::nullopt, &objectWillChange_) {}

std::string AppState::statusDescription() const {
    switch (status_.value()) {
        case Status::ready: return "Ready for suggestions";
        case Status::paused: return "Paused — Toggle from menu bar to resume";
        case Status::disabled: return modeLabel_.value();
    }
    return modeLabel_.value();
}

std::string_view AppState::statusIcon() const {
    switch (status_.value()) {
        case Status::ready: return "circle.fill";
        case Status::paused: return "pause.circle";
        case Status::disabled: return "circle.slash";
    }
    return "circle.slash";
}

std::optional<double> AppState::acceptanceRate() const {
    if (suggestionsShown_.value() < 1) return std::nullopt;
    return static_cast<double>(suggestionsAccepted_.value()) / static_cast<double>(suggestionsShown_.value());
}

void AppState::apply(Status status, std::optional<PermissionRequirement> permission,
                     std::optional<ModelRecoveryRequirement> modelRecovery, std::string label) {
    CORVALINE_ASSERT_MAIN_THREAD();
    status_.set(status);
    permissionRequirement_.set(permission);
    modelRecoveryRequirement_.set(modelRecovery);
    modeLabel_.set(std::move(label));
}

void AppState::setReady() {
    Status old = status_.value();
    apply(Status::ready, std::nullopt, std::nullopt, "Suggestions Ready");
    DiagnosticLog::log([old] { return "[AppState] Transition: " + std::string(rawValue(old)) + " → ready"; });
}

void AppState::setPaused() {
    Status old = status_.value();
    apply(Status::paused, std::nullopt, std::nullopt, "Autocomplete Paused");
    DiagnosticLog::log([old] { return "[AppState] Transition: " + std::string(rawValue(old)) + " → paused"; });
}

void AppState::setDisabled(std::string reason, std::optional<PermissionRequirement> permissionRequirement) {
    Status old = status_.value();
    apply(Status::disabled, permissionRequirement, std::nullopt, reason);
    DiagnosticLog::log([&] {
        return "[AppState] Transition: " + std::string(rawValue(old)) + " → disabled (reason=" + reason +
               ", permissionRequirement=" +
               std::string(permissionRequirement ? name(*permissionRequirement) : "nil") + ")";
    });
}

void AppState::setModelRecovery(std::string reason) {
    Status old = status_.value();
    apply(Status::disabled, std::nullopt, ModelRecoveryRequirement::modelDownload, reason);
    DiagnosticLog::log([&] {
        return "[AppState] Transition: " + std::string(rawValue(old)) + " → disabled (reason=" + reason +
               ", modelRecoveryRequirement=modelDownload)";
    });
}

void AppState::setModelRecoveryRequired(std::string reason) { setModelRecovery(std::move(reason)); }
void AppState::setModelRecoveryInProgress(std::string reason) { setModelRecovery(std::move(reason)); }

void AppState::resetSessionStats() {
    CORVALINE_ASSERT_MAIN_THREAD();
    DiagnosticLog::log([this] {
        return "[AppState] Session stats reset: accepted=" + std::to_string(suggestionsAccepted_.value()) +
               ", shown=" + std::to_string(suggestionsShown_.value()) +
               ", dismissed=" + std::to_string(suggestionsDismissed_.value());
    });
    setSuggestionsAccepted(0);
    setSuggestionsShown(0);
    setSuggestionsDismissed(0);
}

void AppState::setSuggestionsAccepted(int64_t value) {
    CORVALINE_ASSERT_MAIN_THREAD();
    int64_t old = suggestionsAccepted_.value();
    suggestionsAccepted_.set(value);
    DiagnosticLog::log([old, value] {
        return "[AppState] suggestionsAccepted incremented: " + std::to_string(old) + " → " + std::to_string(value);
    });
}

void AppState::setSuggestionsShown(int64_t value) { suggestionsShown_.set(value); }
void AppState::setSuggestionsDismissed(int64_t value) { suggestionsDismissed_.set(value); }

void AppState::setPendingReportData(std::optional<SupportReportDraft> draft) { pendingReportData_.set(std::move(draft)); }

void AppState::setPendingSettingsDestination(std::optional<SettingsDestination> destination) {
    pendingSettingsDestination_.set(destination);
}

}  // namespace corvaline
