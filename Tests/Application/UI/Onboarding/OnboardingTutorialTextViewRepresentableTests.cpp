#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"
#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"
#include "Application/UI/Onboarding/OnboardingTutorialTextViewRepresentable.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"

#include <QtGui/QImage>
#include <QtGui/QTextCursor>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class TutorialTextViewRepresentableTest : public ::testing::Test {
protected:
    TutorialTextViewRepresentableTest() {
        field.initialText = "Yes, I can";
        field.placeholder = "Reply";
        field.onTextViewReady = [this](const auto& textView) { ready.push_back(textView); };
        field.onTextViewRemoved = [this](const auto& textView) { removed.push_back(textView); };
        field.onTextChanged = [this](const std::string& text) { changes.push_back(text); };
        page.show();
    }

    TestExecutor executor;
    desktop::OffscreenEventLoopHarness harness{executor};
    QWidget page;
    OnboardingTutorialTextViewRepresentable field;
    std::vector<std::shared_ptr<OnboardingTutorialGhostBuffer>> ready;
    std::vector<std::shared_ptr<OnboardingTutorialGhostBuffer>> removed;
    std::vector<std::string> changes;
};

TEST_F(TutorialTextViewRepresentableTest, TheFieldIsReadyOneTurnAfterItWasMadeWithTheCaretAtTheEnd) {
    auto coordinator = field.makeCoordinator();
    auto* view = field.makeNSView(coordinator, &page);
    EXPECT_TRUE(ready.empty());
    EXPECT_EQ(view->toPlainText(), "Yes, I can");
    EXPECT_EQ(view->placeholderText(), "Reply");
    ASSERT_TRUE(harness.settle());
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0], view->buffer());
    EXPECT_EQ(view->buffer()->realTextLength(), 10u);
    EXPECT_EQ(view->textCursor().position(), 10);

    view->buffer()->showGhost(" join");
    OnboardingTutorialTextViewRepresentable::dismantleNSView(*view, *coordinator);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(view->buffer()->isGhostShown());
    EXPECT_TRUE(coordinator->textView.expired());
    // The handlers are gone with it.
    view->buffer()->beginUserEdit();
    view->buffer()->endUserEdit(u"Yes", {3, 3}, false);
    EXPECT_TRUE(changes.empty());
}

TEST_F(TutorialTextViewRepresentableTest, TheTextStandsTwelveByTenInsideTheFieldPlusTheLinePadding) {
    field.initialText = "Hello";
    auto coordinator = field.makeCoordinator();
    auto* view = field.makeNSView(coordinator, &page);
    view->setGeometry(0, 0, 300, 86);
    ASSERT_TRUE(harness.settle());

    QTextCursor start = view->textCursor();
    start.setPosition(0);
    const QRect caret = view->cursorRect(start).translated(view->viewport()->geometry().topLeft());
    EXPECT_EQ(caret.left(), 17) << "inset width 12 and the line's padding 5";
    EXPECT_EQ(caret.top(), 10) << "inset height 10";

    // The drawn text: its first ink just right of the caret's place, never at the old 10.
    QImage image = view->grab().toImage();
    int firstInk = image.width();
    for (int x = 0; x < image.width() && firstInk == image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                firstInk = x;
                break;
            }
        }
    }
    EXPECT_GE(firstInk, 17);
    EXPECT_LT(firstInk, 21);
    OnboardingTutorialTextViewRepresentable::dismantleNSView(*view, *coordinator);
}

TEST_F(TutorialTextViewRepresentableTest, AFieldDismantledBeforeItsFirstTurnIsNeverReady) {
    auto coordinator = field.makeCoordinator();
    auto* view = field.makeNSView(coordinator, &page);
    OnboardingTutorialTextViewRepresentable::dismantleNSView(*view, *coordinator);
    ASSERT_TRUE(harness.settle());
    EXPECT_TRUE(ready.empty());
    EXPECT_EQ(removed.size(), 1u);
}

}  // namespace
}  // namespace corvaline
