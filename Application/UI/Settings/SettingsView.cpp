#include "Application/UI/Settings/SettingsView.h"

#include "Application/UI/Settings/SettingsColors.h"
#include "Platform/Core/Concurrency/Executor.h"

namespace corvaline {

std::optional<ViewColor> SettingsSidebarRow::background() const {
    if (!isSelected) return std::nullopt;
    return SettingsColors::sidebarSelection;
}

std::string SettingsSidebarRow::accessibilityHint() const {
    std::string hint = "Shows ";
    hint += title();
    hint += " settings";
    return hint;
}

std::shared_ptr<SettingsView> SettingsView::make(SettingsEnvironment environment) {
    return std::make_shared<SettingsView>(Private{}, std::move(environment));
}

SettingsView::SettingsView(Private, SettingsEnvironment environment)
    : environment_(std::move(environment)),
      selectedTab_(SettingsTab::general, &objectWillChange_),
      supportMode_(SettingsSupportMode::overview, &objectWillChange_) {}

void SettingsView::appear() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!subscriptions_.empty()) return;
    const AppState& state = *environment_.appState;
    applyDestination(state.pendingSettingsDestination().value());
    applyReportDraft(state.pendingReportData().value());

    // Observers hear a change before AppState stores it, and the destination step writes the
    // same property: act on the stored value one turn later.
    std::weak_ptr<SettingsView> weakView = weak_from_this();
    auto later = [weakView](void (*step)(SettingsView&)) {
        mainExecutor().post([weakView, step] {
            if (auto view = weakView.lock()) step(*view);
        });
    };
    bool initial = true;
    subscriptions_.push_back(state.pendingSettingsDestination().subscribe(
        [later, initial](const std::optional<AppState::SettingsDestination>&) mutable {
            if (std::exchange(initial, false)) return;
            later([](SettingsView& view) {
                view.applyDestination(view.environment_.appState->pendingSettingsDestination().value());
            });
        }));
    initial = true;
    subscriptions_.push_back(state.pendingReportData().subscribe(
        [later, initial](const std::optional<SupportReportDraft>&) mutable {
            if (std::exchange(initial, false)) return;
            later([](SettingsView& view) { view.applyReportDraft(view.environment_.appState->pendingReportData().value()); });
        }));
}

void SettingsView::selectTab(SettingsTab tab) { show(tab, SettingsSupportMode::overview); }

void SettingsView::setSupportMode(SettingsSupportMode mode) {
    if (supportMode_.value() != mode) supportMode_.set(mode);
}

std::vector<SettingsSidebarRow> SettingsView::sidebarRows() const {
    std::vector<SettingsSidebarRow> rows;
    for (SettingsTab tab : allSettingsTabs) rows.push_back({.tab = tab, .isSelected = tab == selectedTab_.value()});
    return rows;
}

void SettingsView::applyDestination(std::optional<AppState::SettingsDestination> destination) {
    if (!destination) return;
    switch (*destination) {
        case AppState::SettingsDestination::reportIssue: show(SettingsTab::support, SettingsSupportMode::reportIssue); break;
        case AppState::SettingsDestination::general: show(SettingsTab::general, SettingsSupportMode::overview); break;
    }
    environment_.appState->setPendingSettingsDestination(std::nullopt);
}

void SettingsView::applyReportDraft(const std::optional<SupportReportDraft>& draft) {
    if (draft) show(SettingsTab::support, SettingsSupportMode::reportIssue);
}

void SettingsView::show(SettingsTab tab, SettingsSupportMode mode) {
    if (selectedTab_.value() != tab) selectedTab_.set(tab);
    setSupportMode(mode);
}

}  // namespace corvaline
