#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"
#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr const char* kGhost = " can join";

// A bare practice field showing "Yes, I" and ghost text, with everything it reports recorded.
class TutorialTextViewTest : public ::testing::Test {
public:
    TutorialTextViewTest() {
        buffer->setOnTextChanged([this](const std::string& text) { textChanges.push_back(text); });
        buffer->setOnAcceptRequested([this] { ++acceptRequests; });
        buffer->setOnDismissed([this] { ++dismissals; });
        buffer->setOnTypedWhileGhostShown([this] { ++typedOverGhost; });
        buffer->setOnFocused([this] { ++focusEvents; });
        buffer->setRealText("Yes, I");
        view.resize(400, 86);
        view.show();
        buffer->showGhost(kGhost);
        settle();
    }

    void settle() { ASSERT_TRUE(harness.settle()); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&view, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(&view, &up);
        settle();
    }

    void press(QKeySequence::StandardKey standardKey) {
        const QKeyCombination combination = QKeySequence(standardKey)[0];
        press(combination.key(), combination.keyboardModifiers());
    }

    QPoint pointInGhost() const {
        QTextCursor cursor(view.document());
        cursor.setPosition(static_cast<int>(buffer->realTextLength()) + 4);
        return view.cursorRect(cursor).center();
    }

    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent down(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(view.viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       modifiers);
        QApplication::sendEvent(view.viewport(), &up);
        settle();
    }

    std::string documentText() const { return view.toPlainText().toStdString(); }

    TestExecutor executor;
    desktop::OffscreenEventLoopHarness harness{executor};
    std::shared_ptr<OnboardingTutorialGhostBuffer> buffer = std::make_shared<OnboardingTutorialGhostBuffer>();
    OnboardingTutorialNSTextView view{buffer};
    std::vector<std::string> textChanges;
    int acceptRequests = 0;
    int dismissals = 0;
    int typedOverGhost = 0;
    int focusEvents = 0;
};

TEST_F(TutorialTextViewTest, GhostTextFollowsTheCaretDimmedAndIsNotReportedAsTyped) {
    EXPECT_EQ(documentText(), "Yes, I can join");
    EXPECT_EQ(buffer->realTextLength(), 6u);
    EXPECT_EQ(view.textCursor().position(), 6);
    EXPECT_TRUE(textChanges.empty());
    QTextCursor ghost(view.document());
    ghost.setPosition(8);
    EXPECT_EQ(ghost.charFormat().foreground().color(), view.ghostTextColor());
    EXPECT_NE(view.ghostTextColor(), view.textColor());
}

TEST_F(TutorialTextViewTest, TabAndEscWithGhostTextGoToTheHandlersAndWithoutItToTheField) {
    press(Qt::Key_Tab);
    EXPECT_EQ(acceptRequests, 1);
    EXPECT_EQ(documentText(), "Yes, I can join") << "no tab character";

    press(Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(documentText(), "Yes, I");

    press(Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(acceptRequests, 1);
    EXPECT_EQ(buffer->realText(), "Yes, I\t");
    press(Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(TutorialTextViewTest, TypingBackspaceAndForwardDeleteOverGhostText) {
    press(Qt::Key_Exclam, Qt::NoModifier, "!");
    EXPECT_EQ(documentText(), "Yes, I!");
    EXPECT_EQ(textChanges, std::vector<std::string>{"Yes, I!"});
    EXPECT_EQ(typedOverGhost, 1);

    buffer->showGhost(kGhost);
    press(Qt::Key_Backspace);
    EXPECT_EQ(documentText(), "Yes, I") << "the ghost text and one real character";
    EXPECT_EQ(typedOverGhost, 1);

    buffer->showGhost(kGhost);
    press(Qt::Key_Delete);
    EXPECT_EQ(documentText(), "Yes, I");
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(textChanges, (std::vector<std::string>{"Yes, I!", "Yes, I"}));
}

TEST_F(TutorialTextViewTest, AcceptedTextBecomesRealTextInTheTextColour) {
    buffer->insertAcceptedSuggestion(" can");
    EXPECT_EQ(documentText(), "Yes, I can");
    EXPECT_EQ(buffer->realText(), "Yes, I can");
    EXPECT_FALSE(buffer->isGhostShown());
    EXPECT_EQ(view.textCursor().position(), 10);
    QTextCursor accepted(view.document());
    accepted.setPosition(9);
    EXPECT_EQ(accepted.charFormat().foreground().color(), view.textColor());
    EXPECT_TRUE(textChanges.empty());
}

// Every way of editing or moving over shown ghost text: the ghost text never becomes real text,
// and what the field reports is real text only.
struct GhostEdit {
    const char* name;
    std::function<void(TutorialTextViewTest&)> act;
    std::string realText;
    bool ghostRemains;
};

class TutorialTextViewEditTest : public TutorialTextViewTest, public ::testing::WithParamInterface<GhostEdit> {};

TEST_P(TutorialTextViewEditTest, GhostTextNeverBecomesUserText) {
    const GhostEdit& edit = GetParam();
    edit.act(*this);

    EXPECT_EQ(buffer->realText(), edit.realText);
    EXPECT_EQ(buffer->isGhostShown(), edit.ghostRemains);
    EXPECT_EQ(documentText(), edit.realText + (edit.ghostRemains ? kGhost : ""));
    for (const std::string& reported : textChanges) EXPECT_EQ(reported.find("can join"), std::string::npos) << reported;
    if (!textChanges.empty()) {
        EXPECT_EQ(textChanges.back(), edit.realText);
    }
    const QTextCursor cursor = view.textCursor();
    EXPECT_LE(static_cast<std::size_t>(cursor.anchor()), buffer->realTextLength());
    EXPECT_LE(static_cast<std::size_t>(cursor.position()), buffer->realTextLength());
    // Nothing of the ghost text is in the history either.
    while (buffer->canUndo()) buffer->undo();
    while (buffer->canRedo()) {
        buffer->redo();
        EXPECT_EQ(buffer->realText().find("can join"), std::string::npos);
    }
}

QMimeData* textMime(const QString& text) {
    auto* mime = new QMimeData();
    mime->setText(text);
    return mime;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, TutorialTextViewEditTest,
    ::testing::Values(
        GhostEdit{"paste",
                  [](TutorialTextViewTest& test) {
                      QApplication::clipboard()->setText("!");
                      test.press(QKeySequence::Paste);
                  },
                  "Yes, I!", false},
        GhostEdit{"cut",
                  [](TutorialTextViewTest& test) {
                      test.buffer->select({.anchor = 0, .position = 3});
                      test.press(QKeySequence::Cut);
                  },
                  ", I", false},
        GhostEdit{"drop",
                  [](TutorialTextViewTest& test) {
                      std::unique_ptr<QMimeData> mime(textMime("!"));
                      const QPointF at = test.pointInGhost();
                      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
                      QApplication::sendEvent(test.view.viewport(), &enter);
                      QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
                      QApplication::sendEvent(test.view.viewport(), &drop);
                      test.settle();
                  },
                  "Yes, I!", false},
        GhostEdit{"undo",
                  [](TutorialTextViewTest& test) {
                      test.buffer->stripGhostFromStorage();
                      test.press(Qt::Key_X, Qt::NoModifier, "x");
                      test.buffer->showGhost(kGhost);
                      test.press(QKeySequence::Undo);
                  },
                  "Yes, I", false},
        GhostEdit{"redo",
                  [](TutorialTextViewTest& test) {
                      test.buffer->stripGhostFromStorage();
                      test.press(Qt::Key_X, Qt::NoModifier, "x");
                      test.press(QKeySequence::Undo);
                      test.buffer->showGhost(kGhost);
                      test.press(QKeySequence::Redo);
                  },
                  "Yes, Ix", false},
        GhostEdit{"delete the word before",
                  [](TutorialTextViewTest& test) { test.press(QKeySequence::DeleteStartOfWord); }, "Yes, ", false},
        GhostEdit{"delete the word after",
                  [](TutorialTextViewTest& test) { test.press(QKeySequence::DeleteEndOfWord); }, "Yes, I", false},
        GhostEdit{"input-method commit",
                  [](TutorialTextViewTest& test) {
                      QInputMethodEvent commit;
                      commit.setCommitString("\u00E9");
                      QApplication::sendEvent(&test.view, &commit);
                      test.settle();
                  },
                  "Yes, I\u00E9", false},
        GhostEdit{"a click into the ghost text",
                  [](TutorialTextViewTest& test) { test.click(test.pointInGhost()); }, "Yes, I", true},
        GhostEdit{"shift-right", [](TutorialTextViewTest& test) { test.press(QKeySequence::SelectNextChar); }, "Yes, I",
                  true},
        GhostEdit{"select all", [](TutorialTextViewTest& test) { test.press(QKeySequence::SelectAll); }, "Yes, I", true}),
    [](const ::testing::TestParamInfo<GhostEdit>& info) {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

TEST_F(TutorialTextViewTest, EditsThatOnlyTakeTheGhostTextAwayCountAsDismissals) {
    press(QKeySequence::DeleteEndOfWord);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(textChanges.empty());
    EXPECT_EQ(typedOverGhost, 0);
}

TEST_F(TutorialTextViewTest, SelectAllSelectsOnlyTheRealText) {
    press(QKeySequence::SelectAll);
    EXPECT_EQ(view.textCursor().selectionStart(), 0);
    EXPECT_EQ(view.textCursor().selectionEnd(), 6);
}

TEST_F(TutorialTextViewTest, FocusIsReported) {
    const int before = focusEvents;
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&view, &focus);
    EXPECT_EQ(focusEvents, before + 1);
}

TEST_F(TutorialTextViewTest, ThePlaceholderShowsOnlyWhileTheFieldIsEmpty) {
    buffer->setPlaceholder("Type here");
    EXPECT_EQ(view.placeholderText(), "Type here");
    // The toolkit draws a placeholder only for an empty document.
    EXPECT_FALSE(view.document()->isEmpty());
    buffer->setRealText("");
    EXPECT_TRUE(view.document()->isEmpty());
}

}  // namespace
}  // namespace corvaline
