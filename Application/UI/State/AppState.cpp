#include "Application/UI/State/AppState.h"

#include "Diagnostics/DiagnosticLog.h"

#include <string>
#include <utility>

namespace corvaline {

std::string_view name(AppState::SettingsDestination destination) {
    switch (destination) {
        case AppState::SettingsDestination::general: return "general";
        case AppState::SettingsDestination::reportIssue: return "reportIssue";
    }
    return "general";
}

AppState::AppState()
    : suggestionsAccepted_(0, willChange()),
      suggestionsShown_(0, willChange()),
      suggestionsDismissed_(0, willChange()),
      pendingReportData_(std::nullopt, willChange()),
      pendingSettingsDestination_(std::nullopt, willChange()),
      servingModel_(std::nullopt, willChange()) {}

std::optional<double> AppState::acceptanceRate() const {
    if (suggestionsShown_.value() < 1) return std::nullopt;
    return static_cast<double>(suggestionsAccepted_.value()) / static_cast<double>(suggestionsShown_.value());
}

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

void AppState::setServingModel(std::optional<ServingModel> model) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (model == servingModel_.value()) return;
    DiagnosticLog::log([&model] {
        return "[AppState] Serving model: " + (model ? model->name + (model->note ? " (" + *model->note + ")" : "") : "none");
    });
    servingModel_.set(std::move(model));
}

}  // namespace corvaline
