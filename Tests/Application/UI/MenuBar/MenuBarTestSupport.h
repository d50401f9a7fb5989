#pragma once

// The menu-bar item over the settings tests' configuration tree, on a fresh simulated desktop
// whose status bar gives buttons (the default frame). `log` records every command's effect in
// order: the popover closing, the handlers and the pause requests.

#include "Application/UI/MenuBar/MenuBarStatusItemController.h"
#include "Application/UI/MenuBar/MenuBarView.h"
#include "Application/UI/MenuBar/MenuBarViewWidget.h"
#include "Platform/Desktop/Popover.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/StatusItem.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include <string>
#include <vector>

namespace corvaline::testing {

class MenuBarTest : public SettingsTest {
protected:
    MenuBarTest() {
        desktop.reset();
        desktop::SimulatedStatusBar::install();
    }
    ~MenuBarTest() override {
        controller.reset();
        desktop::SimulatedStatusBar::remove();
        executor.runUntilIdle();
        desktop.reset();
    }

    std::function<void(bool)> pauseRequests() {
        return [this](bool paused) { log.push_back(paused ? "pause" : "resume"); };
    }

    MenuBarStatusItemController& makeController() {
        controller = MenuBarStatusItemController::make(environment(), pauseRequests());
        return *controller;
    }

    void installLoggingHandlers() {
        controller->installOpenOnboardingHandler([this] { log.push_back("onboarding"); });
        controller->installOpenSettingsWindowHandler(
            [this](AppState::SettingsDestination destination) { log.push_back("settings " + std::string(name(destination))); });
        controller->installOpenPermissionSettingsHandler(
            [this](AppState::PermissionRequirement requirement) { log.push_back("permission " + std::string(name(requirement))); });
        controller->installOpenModelRecoveryHandler([this] { log.push_back("model"); });
    }

    void completeOnboarding() { settings->setHasCompletedOnboarding(true); }

    // A click on the status-item button, then the work it causes.
    void clickStatusItem(desktop::SimulatedStatusBar::Button button = desktop::SimulatedStatusBar::Button::left) {
        desktop::SimulatedStatusBar::click(controller->statusItem(), button);
        settle();
    }

    bool popoverShown() const { return controller->popover().isShown(); }

    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    std::shared_ptr<MenuBarStatusItemController> controller;
    std::vector<std::string> log;
};

}  // namespace corvaline::testing
