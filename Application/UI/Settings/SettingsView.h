#pragma once

// The settings window's content, without the toolkit: which page is shown, the support page's
// mode, the sidebar's rows, and the requests that reach the window through AppState (a pending
// destination, a pending issue-report draft). The widget (SettingsViewWidget) lays out and binds
// what this holds and builds the current page afresh whenever the page changes.
//
//     auto view = SettingsView::make(SettingsEnvironment::standard(appState));
//     view->appear();                          // honours a destination set before the window opened
//     view->selectTab(SettingsTab::support);   // a sidebar click: the support page's overview
//
// A destination is acted on and then cleared, so the same one can be requested again; a draft
// only switches to the report form, which takes it from AppState itself. A change that arrives
// while the window is open is acted on one turn later, once AppState has stored it.
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Services/Support/SupportReportDraft.h"
#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Application/UI/Settings/SettingsTab.h"
#include "Application/UI/State/AppState.h"
#include "Application/UI/ViewColor.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

// One page's entry in the sidebar.
struct SettingsSidebarRow {
    static constexpr double cornerRadius = 7;

    SettingsTab tab = SettingsTab::general;
    bool isSelected = false;

    std::string_view title() const { return corvaline::title(tab); }
    std::string_view symbol() const { return corvaline::symbol(tab); }
    ViewColor symbolColor() const { return isSelected ? ViewColor::primary() : ViewColor::secondary(); }
    // Only the selected row has a fill; there is no hover look.
    std::optional<ViewColor> background() const;
    std::string_view accessibilityValue() const { return isSelected ? "Selected" : ""; }
    std::string accessibilityHint() const;
    bool operator==(const SettingsSidebarRow&) const = default;
};

class SettingsView final : public std::enable_shared_from_this<SettingsView> {
public:
    static constexpr double minimumWidth = 720;
    static constexpr double minimumHeight = 540;
    static constexpr double idealWidth = 760;
    static constexpr double idealHeight = 600;
    static constexpr double sidebarWidth = 204;

    // Starts on the general page's overview.
    static std::shared_ptr<SettingsView> make(SettingsEnvironment environment);

    const SettingsEnvironment& environment() const { return environment_; }
    const std::shared_ptr<AppState>& appState() const { return environment_.appState; }
    // Any change of the page or the support mode.
    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }
    const Observable<SettingsTab>& selectedTab() const { return selectedTab_; }
    const Observable<SettingsSupportMode>& supportMode() const { return supportMode_; }

    // The first appearance: acts on the pending destination and draft as they are now, then on
    // every later change of either.
    void appear();

    // The sidebar's write: the page, and the support page back at its overview (also when the
    // page was already shown).
    void selectTab(SettingsTab tab);
    // The support page's own write.
    void setSupportMode(SettingsSupportMode mode);

    std::vector<SettingsSidebarRow> sidebarRows() const;

    // The two steps, with the value AppState holds.
    void applyDestination(std::optional<AppState::SettingsDestination> destination);
    void applyReportDraft(const std::optional<SupportReportDraft>& draft);

private:
    struct Private {};

public:
    SettingsView(Private, SettingsEnvironment environment);

private:
    void show(SettingsTab tab, SettingsSupportMode mode);

    SettingsEnvironment environment_;
    ObjectWillChange objectWillChange_;
    Observable<SettingsTab> selectedTab_;
    Observable<SettingsSupportMode> supportMode_;
    std::vector<SubscriptionToken> subscriptions_;
};

}  // namespace corvaline
