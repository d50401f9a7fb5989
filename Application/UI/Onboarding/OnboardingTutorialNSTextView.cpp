#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"

#include <algorithm>

#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QMenu>

namespace corvaline {

namespace {

// Keys that move the caret or the selection, or copy: they never edit, so they leave the ghost
// text where it is (the selection is then kept inside the real text).
bool movesOrCopies(const QKeyEvent& event) {
    static constexpr QKeySequence::StandardKey keys[] = {
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectAll,
        QKeySequence::Copy,
    };
    for (QKeySequence::StandardKey key : keys) {
        if (event.matches(key)) return true;
    }
    switch (event.key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    return first.isPrint() || first == u'\t' || first == u'\r' || first == u'\n';
}

bool isPlain(const QKeyEvent& event) { return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

}  // namespace

// One edit by the user: the buffer strips the ghost text before the toolkit edits the storage,
// and takes the storage back once the outermost edit ends.
class OnboardingTutorialNSTextView::UserEdit final {
public:
    UserEdit(OnboardingTutorialNSTextView& view, bool insertsText) : view_(view) {
        if (view_.editDepth_++ == 0) {
            view_.editInsertedText_ = false;
            view_.buffer_->beginUserEdit();
        }
        view_.editInsertedText_ = view_.editInsertedText_ || insertsText;
    }
    UserEdit(const UserEdit&) = delete;
    UserEdit& operator=(const UserEdit&) = delete;
    ~UserEdit() {
        if (--view_.editDepth_ > 0) return;
        const QTextCursor cursor = view_.textCursor();
        const OnboardingTutorialGhostBuffer::Selection selection{.anchor = static_cast<std::size_t>(cursor.anchor()),
                                                                 .position = static_cast<std::size_t>(cursor.position())};
        view_.buffer_->endUserEdit(view_.document()->toPlainText().toStdU16String(), selection, view_.editInsertedText_);
    }

private:
    OnboardingTutorialNSTextView& view_;
};

OnboardingTutorialNSTextView::OnboardingTutorialNSTextView(std::shared_ptr<OnboardingTutorialGhostBuffer> buffer,
                                                           QWidget* parent)
    : QPlainTextEdit(parent), buffer_(std::move(buffer)) {
    // The buffer keeps the history, of real text only.
    setUndoRedoEnabled(false);
    setTabChangesFocus(false);
    QFont defaultFont = font();
    defaultFont.setPointSizeF(15);
    setFont(defaultFont);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { keepSelectionInRealText(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { keepSelectionInRealText(); });
    buffer_->setOnStorageChanged([this] { render(); });
    render();
}

OnboardingTutorialNSTextView::~OnboardingTutorialNSTextView() { buffer_->setOnStorageChanged({}); }

QColor OnboardingTutorialNSTextView::textColor() const { return palette().color(QPalette::Text); }

void OnboardingTutorialNSTextView::setTextInset(int horizontal, int vertical) {
    // The document's margin is one figure for all four sides: the vertical inset, and the rest of
    // the horizontal one as margins of the viewport.
    document()->setDocumentMargin(vertical);
    const int sides = std::max(0, horizontal - vertical);
    setViewportMargins(sides, 0, sides, 0);
}

QColor OnboardingTutorialNSTextView::ghostTextColor() const {
    // The secondary label colour (half the text colour) at 0.58.
    QColor color = textColor();
    color.setAlphaF(color.alphaF() * 0.5f * 0.58f);
    return color;
}

void OnboardingTutorialNSTextView::render() {
    rendering_ = true;
    const QString text = QString::fromStdU16String(buffer_->storage());
    const int realLength = static_cast<int>(std::min<std::size_t>(buffer_->realTextLength(), buffer_->storage().size()));
    QTextCharFormat realFormat;
    realFormat.setForeground(textColor());
    QTextCharFormat ghostFormat;
    ghostFormat.setForeground(ghostTextColor());
    QTextCursor cursor(document());
    if (document()->toPlainText() != text) {
        cursor.select(QTextCursor::Document);
        cursor.insertText(text.left(realLength), realFormat);
        cursor.insertText(text.mid(realLength), ghostFormat);
    } else {
        cursor.setPosition(0);
        cursor.setPosition(realLength, QTextCursor::KeepAnchor);
        cursor.setCharFormat(realFormat);
        cursor.setPosition(realLength);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.setCharFormat(ghostFormat);
    }
    const QString placeholder = QString::fromStdString(buffer_->placeholder());
    if (placeholderText() != placeholder) setPlaceholderText(placeholder);
    const auto& selection = buffer_->selection();
    QTextCursor caret = textCursor();
    caret.setPosition(static_cast<int>(selection.anchor));
    caret.setPosition(static_cast<int>(selection.position), QTextCursor::KeepAnchor);
    setTextCursor(caret);
    setCurrentCharFormat(realFormat);
    rendering_ = false;
}

void OnboardingTutorialNSTextView::keepSelectionInRealText() {
    if (rendering_ || editDepth_ > 0) return;
    const QTextCursor cursor = textCursor();
    const OnboardingTutorialGhostBuffer::Selection selection{.anchor = static_cast<std::size_t>(cursor.anchor()),
                                                             .position = static_cast<std::size_t>(cursor.position())};
    const std::size_t realLength = buffer_->realTextLength();
    if (selection == buffer_->selection() && selection.anchor <= realLength && selection.position <= realLength) return;
    buffer_->select(selection);
}

void OnboardingTutorialNSTextView::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const bool plain = isPlain(*event);
    if ((event->key() == Qt::Key_Tab && plain && buffer_->handleTab()) ||
        (event->key() == Qt::Key_Escape && buffer_->handleEscape()) ||
        (event->key() == Qt::Key_Delete && plain && buffer_->handleForwardDelete())) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (event->matches(QKeySequence::Undo)) undoEdit();
        else redoEdit();
        event->accept();
        return;
    }
    if (movesOrCopies(*event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    UserEdit edit(*this, typesText(*event));
    QPlainTextEdit::keyPressEvent(event);
}

void OnboardingTutorialNSTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Composing text is drawn by the layout at the caret and is not in the storage; only a
    // commit (or a replacement of surrounding text) edits.
    if (event->commitString().isEmpty() && event->replacementLength() == 0) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    UserEdit edit(*this, !event->commitString().isEmpty());
    QPlainTextEdit::inputMethodEvent(event);
}

void OnboardingTutorialNSTextView::insertFromMimeData(const QMimeData* source) {
    UserEdit edit(*this, true);
    QPlainTextEdit::insertFromMimeData(source);
}

void OnboardingTutorialNSTextView::dropEvent(QDropEvent* event) {
    UserEdit edit(*this, true);
    QPlainTextEdit::dropEvent(event);
}

void OnboardingTutorialNSTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    buffer_->handleFocus();
}

void OnboardingTutorialNSTextView::undoEdit() { buffer_->undo(); }

void OnboardingTutorialNSTextView::redoEdit() { buffer_->redo(); }

void OnboardingTutorialNSTextView::cutSelection() {
    UserEdit edit(*this, false);
    cut();
}

void OnboardingTutorialNSTextView::pasteClipboard() {
    UserEdit edit(*this, true);
    paste();
}

void OnboardingTutorialNSTextView::deleteSelection() {
    UserEdit edit(*this, false);
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void OnboardingTutorialNSTextView::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu's commands would edit the document behind the buffer's back.
    QMenu menu(this);
    const bool editable = !isReadOnly();
    const bool hasSelection = textCursor().hasSelection();
    menu.addAction(tr("Undo"), this, [this] { undoEdit(); })->setEnabled(editable && buffer_->canUndo());
    menu.addAction(tr("Redo"), this, [this] { redoEdit(); })->setEnabled(editable && buffer_->canRedo());
    menu.addSeparator();
    menu.addAction(tr("Cut"), this, [this] { cutSelection(); })->setEnabled(editable && hasSelection);
    menu.addAction(tr("Copy"), this, [this] { copy(); })->setEnabled(hasSelection);
    menu.addAction(tr("Paste"), this, [this] { pasteClipboard(); })->setEnabled(editable && canPaste());
    menu.addAction(tr("Delete"), this, [this] { deleteSelection(); })->setEnabled(editable && hasSelection);
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

}  // namespace corvaline
