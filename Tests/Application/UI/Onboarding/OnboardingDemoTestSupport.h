#pragma once

// The guided demo as the Demo page mounts it, offscreen: the real pipeline behind the demo
// service, the scripted model, the demo view model and the real practice field, driven with key
// events and settled with the offscreen harness on virtual time.

#include "Application/Services/Setup/OnboardingDemoAutocompleteService.h"
#include "Application/Services/Setup/OnboardingDemoScriptedModelExecutor.h"
#include "Application/UI/Onboarding/OnboardingDemoViewModel.h"
#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"
#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline::testing {

// What the field reported, in order.
struct FieldReports {
    std::vector<std::string> textChanges;
    int acceptRequests = 0;
    int dismissals = 0;
    int typedOverGhost = 0;
};

class OnboardingDemoTest : public ::testing::Test {
protected:
    OnboardingDemoTest() { desktop::SimulatedDesktop::shared().reset(); }
    ~OnboardingDemoTest() override {
        field.reset();
        desktop::SimulatedDesktop::shared().reset();
    }

    // Mounts the field as the Demo page does: the page's handlers, then the ready callback.
    void mount(const std::string& initialText = "") {
        buffer->setRealText(initialText);
        demo->installFieldHandlers(*buffer);
        field = std::make_unique<OnboardingTutorialNSTextView>(buffer);
        field->resize(520, 86);
        field->show();
        demo->bindTextView(buffer);
        settle();
    }

    void settle() { ASSERT_TRUE(harness.settle()) << "the demo kept working"; }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(field.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(field.get(), &up);
        settle();
    }

    // One key per character, as a keyboard types them.
    void type(const std::string& text) {
        for (QChar character : QString::fromStdString(text)) {
            const int key = character.isLetter() ? Qt::Key_A + (character.toUpper().unicode() - u'A') : character.unicode();
            press(key, character.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(character));
        }
    }

    std::string fieldText() const { return field->toPlainText().toStdString(); }

    TestExecutor executor;
    desktop::OffscreenEventLoopHarness harness{executor};
    std::shared_ptr<OnboardingDemoScriptedModelExecutor> model = std::make_shared<OnboardingDemoScriptedModelExecutor>();
    std::shared_ptr<OnboardingDemoAutocompleteService> service =
        OnboardingDemoAutocompleteService::make(model, SuggestionInjectionPostAuthorization::unrestricted());
    std::shared_ptr<OnboardingDemoViewModel> demo = OnboardingDemoViewModel::make(service);
    std::shared_ptr<OnboardingTutorialGhostBuffer> buffer = std::make_shared<OnboardingTutorialGhostBuffer>();
    std::unique_ptr<OnboardingTutorialNSTextView> field;
};

}  // namespace corvaline::testing
