#pragma once

// The application's three ordinary windows: onboarding, settings and the model download. Each
// is created on first use and centred on its screen; opening one that exists brings it to the
// front instead. While any of them is open the application has the regular activation policy
// (a Dock icon, it can be frontmost), the accessory policy (menu bar only) once the last one
// closed. When the onboarding window closes with onboarding completed, onOnboardingCompleted
// runs.
//
//     auto presenter = ApplicationWindowPresenter::make(appState, AppSettings::shared());
//     presenter->setOnOnboardingCompleted([weak] { ... start the orchestrator ... });
//     presenter->openSettings(AppState::SettingsDestination::reportIssue);
//
// The presenter is the delegate of the windows it creates. Main thread.

#include <functional>
#include <memory>
#include <string_view>

#include "Application/UI/State/AppState.h"
#include "Platform/Desktop/TopLevelWindow.h"

class QWidget;

namespace corvaline {

class AppSettings;
class ModelRecoveryCoordinator;

class ApplicationWindowPresenter final : public desktop::TopLevelWindowDelegate,
                                         public std::enable_shared_from_this<ApplicationWindowPresenter> {
public:
    // A window's least content size and its title. It opens at its view's own preferred size
    // (the content widget's size hint, the settings view's 760 x 600) when that is larger, kept
    // within the main screen's visible frame.
    struct WindowSpec {
        desktop::Size contentSize;
        std::string_view title;
    };
    static constexpr WindowSpec onboardingSpec{{780, 600}, "Welcome to Corvaline"};
    static constexpr WindowSpec settingsSpec{{720, 540}, "Corvaline Settings"};
    static constexpr WindowSpec modelRecoverySpec{{500, 380}, "Corvaline Model Download"};

    // What each window shows, built afresh for every new window; the window owns it.
    struct WindowContents {
        // The onboarding view, which closes its window through `closeWindow` when it finishes.
        std::function<QWidget*(std::function<void()> closeWindow)> onboarding;
        std::function<QWidget*(const std::shared_ptr<AppState>&, const std::shared_ptr<AppSettings>&)> settings;
        std::function<QWidget*(const std::shared_ptr<ModelRecoveryCoordinator>&)> modelRecovery;

        // The onboarding view over its standard dependencies, the settings view at the general
        // page's overview, the model download view observing the coordinator.
        static WindowContents standard();
    };

    // Every window starts absent.
    static std::shared_ptr<ApplicationWindowPresenter> make(std::shared_ptr<AppState> appState,
                                                            std::shared_ptr<AppSettings> settings,
                                                            WindowContents contents = WindowContents::standard());

    void openOnboarding();
    // Stores the destination in AppState first (the settings window picks its page from it).
    void openSettings(AppState::SettingsDestination destination);
    // An existing window keeps the coordinator it was created with.
    void openModelRecovery(std::shared_ptr<ModelRecoveryCoordinator> coordinator);
    // Closes and forgets the model download window; nothing without one.
    void closeModelRecovery();

    const std::function<void()>& onOnboardingCompleted() const { return onOnboardingCompleted_; }
    void setOnOnboardingCompleted(std::function<void()> handler) { onOnboardingCompleted_ = std::move(handler); }

    void windowWillClose(desktop::TopLevelWindow& window) override;

    // The windows while they exist.
    const std::shared_ptr<desktop::TopLevelWindow>& settingsWindow() const { return settingsWindow_; }
    const std::shared_ptr<desktop::TopLevelWindow>& onboardingWindow() const { return onboardingWindow_; }
    const std::shared_ptr<desktop::TopLevelWindow>& modelRecoveryWindow() const { return modelRecoveryWindow_; }

    // The midpoint of the window's screen's visible frame (the main screen's when it lies on
    // none); the window's own centring without screens.
    static void centerOnScreen(desktop::TopLevelWindow& window);
    static desktop::Size openingSize(const WindowSpec& spec, const QWidget* content);

private:
    struct Private {};

public:
    ApplicationWindowPresenter(Private, std::shared_ptr<AppState> appState, std::shared_ptr<AppSettings> settings,
                               WindowContents contents);

private:
    std::shared_ptr<desktop::TopLevelWindow> createWindow(const WindowSpec& spec, QWidget* content);
    void showExisting(desktop::TopLevelWindow& window);
    void showCentred(const std::shared_ptr<desktop::TopLevelWindow>& window);

    std::shared_ptr<AppState> appState_;
    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<desktop::TopLevelWindow> settingsWindow_;
    std::shared_ptr<desktop::TopLevelWindow> onboardingWindow_;
    std::shared_ptr<desktop::TopLevelWindow> modelRecoveryWindow_;
    std::function<void()> onOnboardingCompleted_;
    WindowContents contents_;
};

}  // namespace corvaline
