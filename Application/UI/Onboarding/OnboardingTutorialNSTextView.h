#pragma once

// The Demo step's practice field: a real editable text field that draws its ghost buffer (the
// real text, then the ghost text dimmed) and maps the toolkit's input onto it. Every edit the
// user makes (typing, deleting, word deletes, cut, paste, drop, input-method commits, undo and
// redo) runs inside one user edit of the buffer, which strips the ghost text first; the caret
// and the selection are kept inside the real text; the undo history is the buffer's, so ghost
// text never enters it. Tab and Esc while ghost text is shown go to the buffer's handlers.
// Main thread.

#include <memory>

#include <QtWidgets/QPlainTextEdit>

namespace corvaline {

class OnboardingTutorialGhostBuffer;

class OnboardingTutorialNSTextView final : public QPlainTextEdit {
public:
    explicit OnboardingTutorialNSTextView(std::shared_ptr<OnboardingTutorialGhostBuffer> buffer, QWidget* parent = nullptr);
    ~OnboardingTutorialNSTextView() override;

    const std::shared_ptr<OnboardingTutorialGhostBuffer>& buffer() const { return buffer_; }

    // Where the text stands inside the field: `horizontal` points from the leading and trailing
    // edges, `vertical` from the top and bottom.
    void setTextInset(int horizontal, int vertical);

    // The dimmed style of ghost text and the style of real text.
    QColor ghostTextColor() const;
    QColor textColor() const;

    // The field's own commands, also behind its context menu.
    void undoEdit();
    void redoEdit();
    void cutSelection();
    void pasteClipboard();
    void deleteSelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class UserEdit;

    void render();
    void keepSelectionInRealText();

    std::shared_ptr<OnboardingTutorialGhostBuffer> buffer_;
    int editDepth_ = 0;
    bool editInsertedText_ = false;
    bool rendering_ = false;
};

}  // namespace corvaline
