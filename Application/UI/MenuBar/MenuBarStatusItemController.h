#pragma once

// The application's one item in the menu bar: the icon, tooltip and accessibility texts follow
// the run state and the user's pause switch, and a click opens or closes the popover that shows
// MenuBarView. The popover's commands that lead elsewhere go to four replaceable handlers that
// the application entry installs; pause and resume go to the callback given at creation.
//
//     auto menuBar = MenuBarStatusItemController::make(appState, [orchestrator](bool paused) {
//         orchestrator->setAutocompletePaused(paused);
//     });
//     menuBar->installOpenSettingsWindowHandler([presenter](auto destination) { ... });
//
// While the popover is shown, presses in this application's windows and in other applications
// are watched: one outside both the popover and the button closes it. A press on the button is
// left to the button, whose action (on release) toggles the popover. Without a status-item
// button (no tray) nothing is shown and the popover never opens. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Application/UI/State/AppState.h"
#include "Platform/Core/Observable.h"
#include "Platform/Desktop/Observation.h"
#include "Platform/Desktop/StatusItem.h"

namespace corvaline {

namespace desktop {
class Popover;
}
namespace eventservices {
class Event;
}
class MenuBarViewWidget;
struct MenuBarView;

// The drawn menu-bar icon, in points, origin at the top left, y down.
namespace MenuBarIconMetrics {
constexpr double iconWidth = 22;
constexpr double iconHeight = 18;
constexpr double cursorLineX = 2;
constexpr double cursorLineY = 1;
constexpr double cursorLineWidth = 1.5;
constexpr double cursorLineHeight = 16;
constexpr double cursorLineCornerRadius = 0.75;
constexpr double dotRadius = 1.8;
constexpr double dotCenterY = 9;
struct Dot {
    double x;
    double alpha;
};
constexpr std::array<Dot, 3> dots{{{9, 0.85}, {14, 0.55}, {19, 0.3}}};
}  // namespace MenuBarIconMetrics

// A text caret followed by three dots fading from left to right; a template image. Made once.
const desktop::StatusItemImage& menuBarIcon();

class MenuBarStatusItemController final : public std::enable_shared_from_this<MenuBarStatusItemController> {
public:
    using RequestAutocompletePaused = std::function<void(bool)>;

    static constexpr std::string_view helpPrefix = "Open Corvaline menu. ";

    // Over the shared settings, statistics and update manager.
    static std::shared_ptr<MenuBarStatusItemController> make(std::shared_ptr<AppState> appState,
                                                             RequestAutocompletePaused requestAutocompletePaused);
    static std::shared_ptr<MenuBarStatusItemController> make(SettingsEnvironment environment,
                                                             RequestAutocompletePaused requestAutocompletePaused);
    ~MenuBarStatusItemController();
    MenuBarStatusItemController(const MenuBarStatusItemController&) = delete;
    MenuBarStatusItemController& operator=(const MenuBarStatusItemController&) = delete;

    // Each replaces the handler of its kind; content already built (the popover was opened at
    // least once) is rebuilt at once.
    void installOpenOnboardingHandler(std::function<void()> handler);
    void installOpenSettingsWindowHandler(std::function<void(AppState::SettingsDestination)> handler);
    void installOpenPermissionSettingsHandler(std::function<void(AppState::PermissionRequirement)> handler);
    void installOpenModelRecoveryHandler(std::function<void()> handler);

    // The popover's delegate: will-show highlights the button; did-close (whoever closed it)
    // ends the outside-click monitoring and removes the highlight.
    void popoverWillShow();
    void popoverDidClose();

    // The description by the first matching row: disabled (with the mode label), then paused or
    // the pause switch on, then ready.
    static std::string currentStatusItemDescription(AppState::Status status, const std::string& modeLabel,
                                                    bool autocompletePaused);
    // "exclamationmark.circle", "pause.circle" or the drawn icon, by the same rows; a symbol the
    // system has no image for is drawn as the icon too.
    static desktop::StatusItemImage currentStatusItemImage(const std::string& description, AppState::Status status,
                                                           bool autocompletePaused);

    const desktop::StatusItem& statusItem() const { return *statusItem_; }
    desktop::StatusItem& statusItem() { return *statusItem_; }
    const desktop::Popover& popover() const { return *popover_; }
    // The popover's content; null before the first opening.
    MenuBarViewWidget* popoverContent() const;
    bool isMonitoringOutsideClicks() const { return localMouseMonitor_.isActive() || globalMouseMonitor_.isActive(); }

private:
    struct Private {};

public:
    MenuBarStatusItemController(Private, SettingsEnvironment environment, RequestAutocompletePaused request);

private:
    void finishCreation();
    void togglePopover();
    void refreshPopoverContent();
    void refreshStatusItemAppearance();
    void applyStatusItemAppearance(AppState::Status status, const std::string& modeLabel, bool autocompletePaused);
    void applyToolTip(const std::string& description, const std::optional<AppState::ServingModel>& serving);
    void observeStatusItemState();
    void beginOutsideClickMonitoring();
    void endOutsideClickMonitoring();
    void closeForOutsideClickIfNeeded(const eventservices::Event& event);
    std::optional<desktop::Rect> statusItemButtonFrame() const;
    void rebuildIfContentExists();
    // Shows `view` as the popover's content, at its fitting size (drawn by MenuBarViewWidget).
    void setPopoverContent(MenuBarView view);

    std::shared_ptr<desktop::StatusItem> statusItem_;
    std::shared_ptr<desktop::Popover> popover_;
    SettingsEnvironment environment_;
    RequestAutocompletePaused requestAutocompletePaused_;
    std::function<void()> openOnboarding_;
    std::function<void(AppState::SettingsDestination)> openSettingsWindow_;
    std::function<void(AppState::PermissionRequirement)> openPermissionSettings_;
    std::function<void()> openModelRecovery_;
    std::vector<SubscriptionToken> statusItemCancellables_;
    desktop::Observation localMouseMonitor_;
    desktop::Observation globalMouseMonitor_;
};

}  // namespace corvaline
