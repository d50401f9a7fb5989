#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cassert>

namespace corvaline {

namespace {

// Handlers are copied before they are called: a handler may replace itself.
void call(const OnboardingTutorialGhostBuffer::Handler& handler) {
    if (OnboardingTutorialGhostBuffer::Handler copy = handler) copy();
}

}  // namespace

std::string OnboardingTutorialGhostBuffer::string() const { return text::fromUTF16(storage_); }

std::string OnboardingTutorialGhostBuffer::realText() const {
    return text::fromUTF16(std::u16string_view(storage_).substr(0, std::min(realTextLength_, storage_.size())));
}

void OnboardingTutorialGhostBuffer::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    storageChanged();
}

OnboardingTutorialGhostBuffer::Selection OnboardingTutorialGhostBuffer::clamped(Selection selection) const {
    const std::size_t end = std::min(realTextLength_, storage_.size());
    return Selection{.anchor = std::min(selection.anchor, end), .position = std::min(selection.position, end)};
}

void OnboardingTutorialGhostBuffer::storageChanged() { call(onStorageChanged_); }

void OnboardingTutorialGhostBuffer::showGhost(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (text.empty()) return;
    if (isGhostShown()) stripGhostFromStorage();
    realTextLength_ = storage_.size();
    ghostSuggestion_ = text;
    storage_ += text::toUTF16(text);
    selection_ = Selection{realTextLength_, realTextLength_};
    storageChanged();
}

void OnboardingTutorialGhostBuffer::insertAcceptedSuggestion(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (text.empty()) return;
    if (isGhostShown()) stripGhostFromStorage();
    const std::size_t position = std::min(realTextLength_, storage_.size());
    const std::u16string inserted = text::toUTF16(text);
    storage_.insert(position, inserted);
    realTextLength_ = position + inserted.size();
    ghostSuggestion_.clear();
    selection_ = Selection{realTextLength_, realTextLength_};
    storageChanged();
}

void OnboardingTutorialGhostBuffer::stripGhostFromStorage() {
    CORVALINE_ASSERT_MAIN_THREAD();
    const bool hadGhost = realTextLength_ < storage_.size();
    if (hadGhost) storage_.erase(realTextLength_);
    ghostSuggestion_.clear();
    if (!hadGhost) return;
    selection_ = clamped(selection_);
    storageChanged();
}

void OnboardingTutorialGhostBuffer::setRealText(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    storage_ = text::toUTF16(text);
    realTextLength_ = storage_.size();
    ghostSuggestion_.clear();
    selection_ = Selection{realTextLength_, realTextLength_};
    undoStack_.clear();
    redoStack_.clear();
    storageChanged();
}

bool OnboardingTutorialGhostBuffer::handleTab() {
    if (!isGhostShown()) return false;
    call(onAcceptRequested_);
    return true;
}

bool OnboardingTutorialGhostBuffer::handleEscape() {
    if (!isGhostShown()) return false;
    stripGhostFromStorage();
    call(onDismissed_);
    return true;
}

bool OnboardingTutorialGhostBuffer::handleForwardDelete() {
    // Removes only the ghost text; nothing real is deleted.
    return handleEscape();
}

void OnboardingTutorialGhostBuffer::handleFocus() { call(onFocused_); }

void OnboardingTutorialGhostBuffer::select(Selection selection) {
    const Selection kept = clamped(selection);
    // Reported also when clamping changed nothing here: the toolkit's caret may sit in the ghost text.
    selection_ = kept;
    storageChanged();
}

void OnboardingTutorialGhostBuffer::beginUserEdit() {
    CORVALINE_ASSERT_MAIN_THREAD();
    assert(!inUserEdit_ && "user edits do not nest");
    ghostShownAtEditStart_ = isGhostShown();
    stripGhostFromStorage();
    editStart_ = Snapshot{storage_, selection_};
    inUserEdit_ = true;
}

void OnboardingTutorialGhostBuffer::endUserEdit(std::u16string editedStorage, Selection selection, bool insertedText) {
    CORVALINE_ASSERT_MAIN_THREAD();
    assert(inUserEdit_ && "an edit ends only after it began");
    inUserEdit_ = false;
    storage_ = std::move(editedStorage);
    realTextLength_ = storage_.size();
    ghostSuggestion_.clear();
    selection_ = clamped(selection);
    const bool changed = storage_ != editStart_.text;
    if (changed) {
        undoStack_.push_back(std::move(editStart_));
        redoStack_.clear();
    }
    storageChanged();
    if (changed) {
        reportTextChanged();
        if (ghostShownAtEditStart_ && insertedText) call(onTypedWhileGhostShown_);
    } else if (ghostShownAtEditStart_) {
        // The edit changed nothing but took the ghost text away: as if dismissed.
        call(onDismissed_);
    }
}

void OnboardingTutorialGhostBuffer::restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) return;
    stripGhostFromStorage();
    to.push_back(Snapshot{storage_, selection_});
    Snapshot snapshot = std::move(from.back());
    from.pop_back();
    storage_ = std::move(snapshot.text);
    realTextLength_ = storage_.size();
    ghostSuggestion_.clear();
    selection_ = clamped(snapshot.selection);
    storageChanged();
    reportTextChanged();
}

void OnboardingTutorialGhostBuffer::undo() {
    CORVALINE_ASSERT_MAIN_THREAD();
    restore(undoStack_, redoStack_);
}

void OnboardingTutorialGhostBuffer::redo() {
    CORVALINE_ASSERT_MAIN_THREAD();
    restore(redoStack_, undoStack_);
}

void OnboardingTutorialGhostBuffer::reportTextChanged() {
    if (TextChanged copy = onTextChanged_) copy(realText());
}

}  // namespace corvaline
