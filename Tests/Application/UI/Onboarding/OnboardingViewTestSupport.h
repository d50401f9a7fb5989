#pragma once

// The onboarding window over the setup fakes (a scripted download manager, a trust check the
// test flips, a scripted input-event probe) and the real guided demo (the real pipeline over
// the scripted model), on virtual time. `window()` builds the widget; `settle()` runs the
// toolkit's events and the executor's ready work until both are idle.

#include "Application/Services/Setup/OnboardingDemoAutocompleteService.h"
#include "Application/Services/Setup/OnboardingDemoScriptedModelExecutor.h"
#include "Application/UI/Onboarding/OnboardingDemoViewModel.h"
#include "Application/UI/Onboarding/OnboardingSetupViewModel.h"
#include "Application/UI/Onboarding/OnboardingView.h"
#include "Application/UI/Onboarding/OnboardingViewWidget.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Tests/Application/Services/Setup/OnboardingSetupTestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace corvaline::testing {

class OnboardingViewTest : public OnboardingSetupTest {
protected:
    ~OnboardingViewTest() override {
        widget.reset();
        view.reset();
        executor.runUntilIdle();
    }

    std::shared_ptr<OnboardingView> makeView() {
        auto setup = OnboardingSetupViewModel::make(makeService(), temporaryDefaults.defaults());
        auto demo = OnboardingDemoViewModel::make(OnboardingDemoAutocompleteService::make(
            demoModel, SuggestionInjectionPostAuthorization::unrestricted()));
        view = OnboardingView::make({.setup = setup, .demo = demo});
        view->setOnClose([this] {
            ++closes;
            if (widget) widget->close();
        });
        return view;
    }

    OnboardingViewWidget& window() {
        if (!view) makeView();
        widget = std::make_unique<OnboardingViewWidget>(view);
        widget->show();
        settle();
        return *widget;
    }

    void settle() { ASSERT_TRUE(harness.settle()) << "the window kept working"; }

    // Trust and a probe that finds access.
    void grantAccess() {
        trust->trusted = true;
        view->setup()->refreshAccessibilityPermission(false);
        finishProbes();
    }

    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &up);
        settle();
    }

    void type(QWidget* target, const std::string& text) {
        for (QChar character : QString::fromStdString(text)) {
            const int key = character.isLetter() ? Qt::Key_A + (character.toUpper().unicode() - u'A') : character.unicode();
            press(target, key, character.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(character));
        }
    }

    TemporaryUserDefaults temporaryDefaults;
    desktop::OffscreenEventLoopHarness harness{executor};
    std::shared_ptr<OnboardingDemoScriptedModelExecutor> demoModel = std::make_shared<OnboardingDemoScriptedModelExecutor>();
    std::shared_ptr<OnboardingView> view;
    std::unique_ptr<OnboardingViewWidget> widget;
    int closes = 0;
};

}  // namespace corvaline::testing
