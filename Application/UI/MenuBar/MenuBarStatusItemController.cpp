#include "Application/UI/MenuBar/MenuBarStatusItemController.h"

#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/MenuBar/MenuBarPopoverContent.h"
#include "Application/UI/MenuBar/MenuBarView.h"
#include "Application/UI/SymbolImage.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/GlobalEventMonitor.h"
#include "Platform/Desktop/LocalEventMonitor.h"
#include "Platform/Desktop/Popover.h"
#include "Platform/Desktop/Screens.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvaline {

namespace {

using eventservices::Event;
using eventservices::EventType;

desktop::StatusItemImage drawMenuBarIcon() {
    using namespace MenuBarIconMetrics;
    desktop::StatusItemImage image{.size = {iconWidth, iconHeight}, .isTemplate = true};
    image.shapes.push_back(desktop::ImageShape{.kind = desktop::ImageShape::Kind::roundedRect,
                                               .rect = {{cursorLineX, cursorLineY}, {cursorLineWidth, cursorLineHeight}},
                                               .cornerRadius = cursorLineCornerRadius,
                                               .alpha = 1});
    for (const Dot& dot : dots) {
        image.shapes.push_back(desktop::ImageShape{.kind = desktop::ImageShape::Kind::oval,
                                                   .rect = {{dot.x - dotRadius, dotCenterY - dotRadius},
                                                            {2 * dotRadius, 2 * dotRadius}},
                                                   .cornerRadius = 0,
                                                   .alpha = dot.alpha});
    }
    return image;
}

}  // namespace

const desktop::StatusItemImage& menuBarIcon() {
    static const desktop::StatusItemImage icon = drawMenuBarIcon();
    return icon;
}

MenuBarStatusItemController::MenuBarStatusItemController(Private, SettingsEnvironment environment,
                                                         RequestAutocompletePaused request)
    : popover_(desktop::Popover::make()),
      environment_(std::move(environment)),
      requestAutocompletePaused_(std::move(request)) {}

std::shared_ptr<MenuBarStatusItemController> MenuBarStatusItemController::make(
    std::shared_ptr<AppState> appState, RequestAutocompletePaused requestAutocompletePaused) {
    return make(SettingsEnvironment::standard(std::move(appState)), std::move(requestAutocompletePaused));
}

std::shared_ptr<MenuBarStatusItemController> MenuBarStatusItemController::make(
    SettingsEnvironment environment, RequestAutocompletePaused requestAutocompletePaused) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto controller = std::make_shared<MenuBarStatusItemController>(Private{}, std::move(environment),
                                                                    std::move(requestAutocompletePaused));
    controller->finishCreation();
    return controller;
}

void MenuBarStatusItemController::finishCreation() {
    statusItem_ = desktop::StatusItem::make();
    std::weak_ptr<MenuBarStatusItemController> weak = weak_from_this();
    if (statusItem_->hasButton()) {
        statusItem_->setImageOnly(true);
        statusItem_->setAction([weak] {
            if (auto self = weak.lock()) self->togglePopover();
        });
        refreshStatusItemAppearance();
    }
    // Closed only by the toggle, the outside-click check and the view's dismissal.
    popover_->setAnimates(true);
    popover_->setWillShowHandler([weak] {
        if (auto self = weak.lock()) self->popoverWillShow();
    });
    popover_->setDidCloseHandler([weak] {
        if (auto self = weak.lock()) self->popoverDidClose();
    });
    observeStatusItemState();
}

MenuBarStatusItemController::~MenuBarStatusItemController() {
    endOutsideClickMonitoring();
    popover_->setWillShowHandler(nullptr);
    popover_->setDidCloseHandler(nullptr);
}

// MARK: Handlers

void MenuBarStatusItemController::rebuildIfContentExists() {
    if (popover_->hasContent()) refreshPopoverContent();
}

void MenuBarStatusItemController::installOpenOnboardingHandler(std::function<void()> handler) {
    openOnboarding_ = std::move(handler);
    rebuildIfContentExists();
}

void MenuBarStatusItemController::installOpenSettingsWindowHandler(
    std::function<void(AppState::SettingsDestination)> handler) {
    openSettingsWindow_ = std::move(handler);
    rebuildIfContentExists();
}

void MenuBarStatusItemController::installOpenPermissionSettingsHandler(
    std::function<void(AppState::PermissionRequirement)> handler) {
    openPermissionSettings_ = std::move(handler);
    rebuildIfContentExists();
}

void MenuBarStatusItemController::installOpenModelRecoveryHandler(std::function<void()> handler) {
    openModelRecovery_ = std::move(handler);
    rebuildIfContentExists();
}

// MARK: Popover

void MenuBarStatusItemController::popoverWillShow() { statusItem_->setHighlighted(true); }

void MenuBarStatusItemController::popoverDidClose() {
    endOutsideClickMonitoring();
    statusItem_->setHighlighted(false);
}

void MenuBarStatusItemController::togglePopover() {
    if (popover_->isShown()) {
        popover_->close();
        return;
    }
    if (!statusItem_->hasButton()) return;
    refreshPopoverContent();
    // Hangs below the button; a bar that does not say where the button is leaves the top right
    // corner of the main screen.
    std::optional<desktop::Rect> anchor = statusItemButtonFrame();
    if (!anchor) {
        const desktop::Rect screen = desktop::Screens::main() ? desktop::Screens::main()->frame : desktop::Rect{};
        anchor = desktop::Rect{{screen.maxX() - 1, screen.maxY() - 1}, {1, 1}};
    }
    popover_->show(*anchor);
    beginOutsideClickMonitoring();
}

void MenuBarStatusItemController::refreshPopoverContent() {
    std::weak_ptr<MenuBarStatusItemController> weak = weak_from_this();
    // The handlers are looked up when a command runs, not now.
    MenuBarView view{
        .environment = environment_,
        .requestAutocompletePaused = requestAutocompletePaused_,
        .dismissMenu =
            [weak] {
                if (auto self = weak.lock(); self && self->popover_->isShown()) self->popover_->close();
            },
        .openOnboarding =
            [weak] {
                if (auto self = weak.lock(); self && self->openOnboarding_) self->openOnboarding_();
            },
        .openSettingsWindow =
            [weak](AppState::SettingsDestination destination) {
                if (auto self = weak.lock(); self && self->openSettingsWindow_) self->openSettingsWindow_(destination);
            },
        .openPermissionSettings =
            [weak](AppState::PermissionRequirement requirement) {
                if (auto self = weak.lock(); self && self->openPermissionSettings_) {
                    self->openPermissionSettings_(requirement);
                }
            },
        .openModelRecovery =
            [weak] {
                if (auto self = weak.lock(); self && self->openModelRecovery_) self->openModelRecovery_();
            },
        .terminate = nullptr,
    };
    setPopoverContent(std::move(view));
}

MenuBarViewWidget* MenuBarStatusItemController::popoverContent() const { return menuBarPopoverContent(*popover_); }

void MenuBarStatusItemController::setPopoverContent(MenuBarView view) {
    setMenuBarPopoverContent(*popover_, std::move(view));
}

// MARK: Appearance

std::string MenuBarStatusItemController::currentStatusItemDescription(AppState::Status status,
                                                                      const std::string& modeLabel,
                                                                      bool autocompletePaused) {
    if (status == AppState::Status::disabled) return "Corvaline \u2014 " + modeLabel;
    if (status == AppState::Status::paused || autocompletePaused) return "Corvaline \u2014 Autocomplete Paused";
    return "Corvaline \u2014 Suggestions Ready";
}

desktop::StatusItemImage MenuBarStatusItemController::currentStatusItemImage(const std::string& description,
                                                                             AppState::Status status,
                                                                             bool autocompletePaused) {
    std::string_view symbol;
    if (status == AppState::Status::disabled) {
        symbol = "exclamationmark.circle";
    } else if (status == AppState::Status::paused || autocompletePaused) {
        symbol = "pause.circle";
    }
    std::vector<desktop::ImageShape> shapes = SymbolImage::outline(symbol);
    if (shapes.empty()) return menuBarIcon();
    return desktop::StatusItemImage{.size = {SymbolImage::outlineSide, SymbolImage::outlineSide},
                                    .shapes = std::move(shapes),
                                    .symbolName = std::string(symbol),
                                    .accessibilityDescription = description,
                                    .isTemplate = true};
}

void MenuBarStatusItemController::refreshStatusItemAppearance() {
    applyStatusItemAppearance(environment_.appState->status().value(), environment_.appState->modeLabel().value(),
                              environment_.settings->autocompletePaused().value());
}

void MenuBarStatusItemController::applyStatusItemAppearance(AppState::Status status, const std::string& modeLabel,
                                                            bool autocompletePaused) {
    if (!statusItem_->hasButton()) return;
    std::string description = currentStatusItemDescription(status, modeLabel, autocompletePaused);
    statusItem_->setImage(currentStatusItemImage(description, status, autocompletePaused));
    applyToolTip(description, environment_.appState->servingModel().value());
    statusItem_->setAccessibilityLabel(description);
    statusItem_->setAccessibilityHelp(std::string(helpPrefix) + description);
}

void MenuBarStatusItemController::applyToolTip(const std::string& description,
                                               const std::optional<AppState::ServingModel>& serving) {
    // The tooltip also names the model that serves, and the one it stands in for while that installs.
    if (!serving) {
        statusItem_->setToolTip(description);
        return;
    }
    const std::string installing = serving->installing ? " while " + *serving->installing + " installs" : "";
    statusItem_->setToolTip(description + "\nModel: " + serving->name + installing);
}

void MenuBarStatusItemController::observeStatusItemState() {
    // Observables announce before they store: each subscription takes its own changed value
    // from the announcement and reads only the others from their holders.
    std::weak_ptr<MenuBarStatusItemController> weak = weak_from_this();
    statusItemCancellables_.push_back(environment_.settings->autocompletePaused().subscribe([weak](const bool& paused) {
        if (auto self = weak.lock()) {
            self->applyStatusItemAppearance(self->environment_.appState->status().value(),
                                            self->environment_.appState->modeLabel().value(), paused);
        }
    }));
    statusItemCancellables_.push_back(
        environment_.appState->servingModel().subscribe([weak](const std::optional<AppState::ServingModel>& serving) {
            auto self = weak.lock();
            if (!self || !self->statusItem_->hasButton()) return;
            const AppState& state = *self->environment_.appState;
            self->applyToolTip(currentStatusItemDescription(state.status().value(), state.modeLabel().value(),
                                                            self->environment_.settings->autocompletePaused().value()),
                               serving);
        }));
    statusItemCancellables_.push_back(combineLatest<AppState::Status, std::string>(
        environment_.appState->status(), environment_.appState->modeLabel(),
        [weak](const AppState::Status& status, const std::string& modeLabel) {
            if (auto self = weak.lock()) {
                self->applyStatusItemAppearance(status, modeLabel, self->environment_.settings->autocompletePaused().value());
            }
        }));
}

// MARK: Outside clicks

void MenuBarStatusItemController::beginOutsideClickMonitoring() {
    if (isMonitoringOutsideClicks()) return;
    const uint64_t mask = desktop::GlobalEventMonitor::mask(EventType::leftMouseDown) |
                          desktop::GlobalEventMonitor::mask(EventType::rightMouseDown);
    std::weak_ptr<MenuBarStatusItemController> weak = weak_from_this();
    // Checked on a later turn, after the click has been delivered; the click is never swallowed.
    auto check = [weak](const Event& event) {
        mainExecutor().post([weak, event] {
            if (auto self = weak.lock()) self->closeForOutsideClickIfNeeded(event);
        });
    };
    localMouseMonitor_ = desktop::LocalEventMonitor::add(mask, check);
    globalMouseMonitor_ = desktop::GlobalEventMonitor::add(mask, check);
}

void MenuBarStatusItemController::endOutsideClickMonitoring() {
    localMouseMonitor_.cancel();
    globalMouseMonitor_.cancel();
}

std::optional<desktop::Rect> MenuBarStatusItemController::statusItemButtonFrame() const {
    return statusItem_->buttonFrame();
}

void MenuBarStatusItemController::closeForOutsideClickIfNeeded(const Event& event) {
    if (!popover_->isShown()) return;
    // Events carry display coordinates (y down from the top of the main display).
    const double mainHeight = desktop::Screens::main() ? desktop::Screens::main()->frame.size.height : 0;
    const desktop::Point point{event.location().x, mainHeight - event.location().y};
    const auto inside = [&point](const std::optional<desktop::Rect>& frame) { return frame && frame->contains(point); };
    if (!inside(popover_->frame()) && !inside(statusItemButtonFrame()) && popover_->isShown()) popover_->close();
}

}  // namespace corvaline
