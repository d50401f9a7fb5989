#pragma once

// The practice field of the onboarding demo, without the toolkit: the user's real text followed
// by ghost text, how much of the storage is real (in UTF-16 units), the selection, the field's
// own undo history and the handlers through which the field reports Tab, Esc, typing, changes
// and focus. The widget (OnboardingTutorialNSTextView) only draws it and maps keys, input-method
// commits, pasted and dropped text and focus onto it.
//
//     buffer->showGhost(" can join this afternoon.");   // after the caret, not real text
//     buffer->beginUserEdit();                          // before every edit by the user
//     ... the toolkit edits the storage, which no longer holds the ghost text ...
//     buffer->endUserEdit(editedText, selection, /*insertedText=*/true);
//
// Ghost text never becomes user text: every user edit starts with beginUserEdit(), which strips
// it first; the caret and the selection stay inside the real text; the undo history holds real
// text only. The storage changes through the ghost operations report nothing through
// onTextChanged. Main thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace corvaline {

class OnboardingTutorialGhostBuffer final {
public:
    using Handler = std::function<void()>;
    using TextChanged = std::function<void(const std::string& text)>;

    // UTF-16 offsets into the storage; anchor and position in the order the user made them.
    struct Selection {
        std::size_t anchor = 0;
        std::size_t position = 0;
        bool operator==(const Selection&) const = default;
    };

    const std::u16string& storage() const { return storage_; }
    // The whole storage (real text and ghost text), as the toolkit holds it.
    std::string string() const;
    // The first realTextLength units of the storage.
    std::string realText() const;
    std::size_t realTextLength() const { return realTextLength_; }
    const std::string& ghostSuggestion() const { return ghostSuggestion_; }
    bool isGhostShown() const { return !ghostSuggestion_.empty(); }
    const Selection& selection() const { return selection_; }
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);

    void setOnAcceptRequested(Handler handler) { onAcceptRequested_ = std::move(handler); }
    // Esc or forward delete, or an edit that only removed the ghost text.
    void setOnDismissed(Handler handler) { onDismissed_ = std::move(handler); }
    void setOnTypedWhileGhostShown(Handler handler) { onTypedWhileGhostShown_ = std::move(handler); }
    void setOnTextChanged(TextChanged handler) { onTextChanged_ = std::move(handler); }
    void setOnFocused(Handler handler) { onFocused_ = std::move(handler); }
    // Called after every change of the storage, the selection or the placeholder (the widget redraws).
    void setOnStorageChanged(Handler handler) { onStorageChanged_ = std::move(handler); }

    // Replaces the ghost text shown (nothing for an empty text); the caret stays in front of it.
    void showGhost(const std::string& text);
    // Inserts accepted text as real text at the end of the real text, caret after it.
    void insertAcceptedSuggestion(const std::string& text);
    void stripGhostFromStorage();
    // The whole text becomes real text, the caret at its end; the undo history starts afresh.
    void setRealText(const std::string& text);

    // Tab, Esc and forward delete: true when the key was taken (ghost text was shown).
    bool handleTab();
    bool handleEscape();
    bool handleForwardDelete();
    void handleFocus();
    // Moves the selection, kept inside the real text.
    void select(Selection selection);

    // The one hook before every user edit: removes the ghost text. Not nested.
    void beginUserEdit();
    // The storage as the edit left it (all real text), its selection, and whether the edit
    // inserted text (typing, an input-method commit, a paste or a drop).
    void endUserEdit(std::u16string editedStorage, Selection selection, bool insertedText);
    bool isInUserEdit() const { return inUserEdit_; }

    void undo();
    void redo();

private:
    struct Snapshot {
        std::u16string text;
        Selection selection;
    };

    Selection clamped(Selection selection) const;
    void storageChanged();
    void restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void reportTextChanged();

    std::string placeholder_;
    std::u16string storage_;
    std::string ghostSuggestion_;
    std::size_t realTextLength_ = 0;
    Selection selection_;
    std::vector<Snapshot> undoStack_;
    std::vector<Snapshot> redoStack_;

    bool inUserEdit_ = false;
    bool ghostShownAtEditStart_ = false;
    Snapshot editStart_;

    Handler onAcceptRequested_;
    Handler onDismissed_;
    Handler onTypedWhileGhostShown_;
    TextChanged onTextChanged_;
    Handler onFocused_;
    Handler onStorageChanged_;
};

}  // namespace corvaline
