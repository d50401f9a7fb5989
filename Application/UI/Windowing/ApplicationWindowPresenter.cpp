#include "Application/UI/Windowing/ApplicationWindowPresenter.h"

#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/ModelRecovery/ModelRecoveryViewWidget.h"
#include "Application/UI/Onboarding/OnboardingView.h"
#include "Application/UI/Onboarding/OnboardingViewWidget.h"
#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Application/UI/Settings/SettingsView.h"
#include "Application/UI/Settings/SettingsViewWidget.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Desktop/TopLevelWindowContent.h"

#include <QtWidgets/QWidget>

#include <algorithm>

namespace corvaline {

using desktop::ActivationPolicy;
using desktop::ApplicationActivation;
using desktop::TopLevelWindow;

ApplicationWindowPresenter::WindowContents ApplicationWindowPresenter::WindowContents::standard() {
    return WindowContents{
        .onboarding =
            [](std::function<void()> closeWindow) -> QWidget* {
            auto view = OnboardingView::make();
            view->setOnClose(std::move(closeWindow));
            return new OnboardingViewWidget(std::move(view));
        },
        .settings = [](const std::shared_ptr<AppState>& appState, const std::shared_ptr<AppSettings>& settings) -> QWidget* {
            SettingsEnvironment environment = SettingsEnvironment::standard(appState);
            environment.settings = settings;
            return new SettingsViewWidget(SettingsView::make(std::move(environment)));
        },
        .modelRecovery = [](const std::shared_ptr<ModelRecoveryCoordinator>& coordinator) -> QWidget* {
            return new ModelRecoveryViewWidget(ModelRecoveryView{coordinator});
        },
    };
}

std::shared_ptr<ApplicationWindowPresenter> ApplicationWindowPresenter::make(std::shared_ptr<AppState> appState,
                                                                             std::shared_ptr<AppSettings> settings,
                                                                             WindowContents contents) {
    CORVALINE_ASSERT_MAIN_THREAD();
    return std::make_shared<ApplicationWindowPresenter>(Private{}, std::move(appState), std::move(settings),
                                                        std::move(contents));
}

ApplicationWindowPresenter::ApplicationWindowPresenter(Private, std::shared_ptr<AppState> appState,
                                                       std::shared_ptr<AppSettings> settings, WindowContents contents)
    : appState_(std::move(appState)), settings_(std::move(settings)), contents_(std::move(contents)) {}

void ApplicationWindowPresenter::openOnboarding() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (onboardingWindow_) return showExisting(*onboardingWindow_);
    // The onboarding view closes its own window when the user finishes.
    std::weak_ptr<ApplicationWindowPresenter> weakSelf = weak_from_this();
    auto closeWindow = [weakSelf] {
        if (auto self = weakSelf.lock(); self && self->onboardingWindow_) self->onboardingWindow_->close();
    };
    onboardingWindow_ = createWindow(onboardingSpec, contents_.onboarding(std::move(closeWindow)));
    showCentred(onboardingWindow_);
}

void ApplicationWindowPresenter::openSettings(AppState::SettingsDestination destination) {
    CORVALINE_ASSERT_MAIN_THREAD();
    appState_->setPendingSettingsDestination(destination);
    if (settingsWindow_) return showExisting(*settingsWindow_);
    settingsWindow_ = createWindow(settingsSpec, contents_.settings(appState_, settings_));
    showCentred(settingsWindow_);
}

void ApplicationWindowPresenter::openModelRecovery(std::shared_ptr<ModelRecoveryCoordinator> coordinator) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (modelRecoveryWindow_) return showExisting(*modelRecoveryWindow_);
    modelRecoveryWindow_ = createWindow(modelRecoverySpec, contents_.modelRecovery(coordinator));
    showCentred(modelRecoveryWindow_);
}

void ApplicationWindowPresenter::closeModelRecovery() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!modelRecoveryWindow_) return;
    // Closing tells windowWillClose, which forgets the window; forget it here too in case the
    // window no longer names this presenter its delegate.
    const auto window = modelRecoveryWindow_;
    window->close();
    modelRecoveryWindow_.reset();
}

void ApplicationWindowPresenter::windowWillClose(TopLevelWindow& window) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (settingsWindow_.get() == &window) {
        settingsWindow_.reset();
    } else if (onboardingWindow_.get() == &window) {
        onboardingWindow_.reset();
        if (settings_ && settings_->hasCompletedOnboarding() && onOnboardingCompleted_) {
            // The handler may replace itself.
            const auto completed = onOnboardingCompleted_;
            completed();
        }
    } else if (modelRecoveryWindow_.get() == &window) {
        modelRecoveryWindow_.reset();
    }
    if (!settingsWindow_ && !onboardingWindow_ && !modelRecoveryWindow_) {
        ApplicationActivation::setActivationPolicy(ActivationPolicy::accessory);
    }
}

void ApplicationWindowPresenter::centerOnScreen(TopLevelWindow& window) {
    const std::optional<desktop::Screen> screen = window.screen() ? window.screen() : desktop::Screens::main();
    if (!screen) return window.center();
    const desktop::Rect& visible = screen->visibleFrame;
    const desktop::Size size = window.frame().size;
    window.setFrameOrigin({visible.minX() + visible.size.width / 2 - size.width / 2,
                           visible.minY() + visible.size.height / 2 - size.height / 2});
}

desktop::Size ApplicationWindowPresenter::openingSize(const WindowSpec& spec, const QWidget* content) {
    desktop::Size size = spec.contentSize;
    if (content) {
        const QSize preferred = content->sizeHint();
        if (preferred.isValid()) {
            size.width = std::max(size.width, static_cast<double>(preferred.width()));
            size.height = std::max(size.height, static_cast<double>(preferred.height()));
        }
    }
    // Within the screen's visible frame, as far as the minimum allows.
    if (const std::optional<desktop::Screen> screen = desktop::Screens::main()) {
        size.width = std::max(spec.contentSize.width, std::min(size.width, screen->visibleFrame.size.width));
        size.height = std::max(spec.contentSize.height, std::min(size.height, screen->visibleFrame.size.height));
    }
    return size;
}

std::shared_ptr<TopLevelWindow> ApplicationWindowPresenter::createWindow(const WindowSpec& spec, QWidget* content) {
    auto window = TopLevelWindow::make(desktop::Rect{{0, 0}, openingSize(spec, content)},
                                       desktop::TopLevelWindowStyle::standard, desktop::BackingStore::buffered, false);
    window->setTitle(std::string(spec.title));
    // The content size the window was asked for is the least each view is laid out at.
    window->setContentMinSize(spec.contentSize);
    desktop::setContentWidget(*window, content);
    window->setReleasedWhenClosed(false);
    window->setDelegate(weak_from_this());
    centerOnScreen(*window);
    return window;
}

void ApplicationWindowPresenter::showExisting(TopLevelWindow& window) {
    ApplicationActivation::setActivationPolicy(ActivationPolicy::regular);
    window.makeKeyAndOrderFront();
    window.orderFrontRegardless();
    ApplicationActivation::activate(true);
}

void ApplicationWindowPresenter::showCentred(const std::shared_ptr<TopLevelWindow>& window) {
    ApplicationActivation::setActivationPolicy(ActivationPolicy::regular);
    centerOnScreen(*window);
    window->makeKeyAndOrderFront();
    // The frame can change when the window is first ordered in.
    centerOnScreen(*window);
    window->orderFrontRegardless();
    ApplicationActivation::activate(true);

    std::weak_ptr<ApplicationWindowPresenter> weakSelf = weak_from_this();
    std::weak_ptr<TopLevelWindow> weakWindow = window;
    Task<void>::start([weakSelf, weakWindow]() -> Async<void> {
        // One turn later, once the toolkit has placed the window.
        co_await sleepFor(std::chrono::nanoseconds(0));
        auto self = weakSelf.lock();
        auto shown = weakWindow.lock();
        if (self && shown) centerOnScreen(*shown);
    });
}

}  // namespace corvaline
