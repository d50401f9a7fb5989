#pragma once

// What the Demo step of the onboarding window shows, between the practice field and the demo
// autocomplete service: it binds the field when it is mounted, starts and ends the service's
// presentation, forwards typing, focus, Tab and Esc, carries the service's ghost text to the
// field and keeps the user's progress: a suggestion accepted with Tab, then the rest dismissed
// with Esc or by typing on. Once both happened the practice is complete and stays complete for
// the life of the view model, also when the Demo page is left and shown again.
//
//     auto demo = OnboardingDemoViewModel::make(service);
//     demo->installFieldHandlers(*field);    // the Demo page's handlers
//     demo->bindTextView(field);             // the field is mounted
//
// Every bind and deactivation advances the presentation generation, so a Tab or Esc that
// finishes after the field changed records no progress. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Application/Services/Setup/OnboardingDemoAutocompleteService.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class OnboardingTutorialGhostBuffer;

class OnboardingDemoViewModel final : public std::enable_shared_from_this<OnboardingDemoViewModel> {
public:
    // Installs the service's four handlers, each holding the view model weakly.
    static std::shared_ptr<OnboardingDemoViewModel> make(std::shared_ptr<OnboardingDemoAutocompleteService> service);
    ~OnboardingDemoViewModel();

    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }
    const Observable<OnboardingDemoAutocompleteStatus>& status() const { return status_; }
    const Observable<bool>& hasVisibleSuggestion() const { return hasVisibleSuggestion_; }
    const Observable<bool>& hasAcceptedSuggestion() const { return hasAcceptedSuggestion_; }
    const Observable<bool>& hasDismissedSuggestion() const { return hasDismissedSuggestion_; }
    const Observable<std::string>& draft() const { return draft_; }

    // The field bound last, while it lives.
    std::shared_ptr<OnboardingTutorialGhostBuffer> textView() const { return textView_.lock(); }
    bool isPracticeComplete() const;
    // The text the Demo page creates the field with: the final text once the practice is complete.
    std::string initialText() const;
    std::string statusText() const;

    // The field was mounted.
    void bindTextView(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView);
    // The field was removed or the Demo page went away.
    void deactivate();
    void handleTextChanged(const std::string& text);
    void handleFocus(const std::string& text);
    // Tab while ghost text was shown.
    Async<bool> acceptVisibleSuggestion();
    // Esc or forward delete while ghost text was shown.
    void dismissVisibleSuggestion();
    void handleTypedWhileGhostShown();

    // The Demo page's field handlers: Tab, Esc, typing over ghost text, text changes and focus
    // reach this view model (held weakly).
    void installFieldHandlers(OnboardingTutorialGhostBuffer& textView);

private:
    struct Private {};

public:
    OnboardingDemoViewModel(Private, std::shared_ptr<OnboardingDemoAutocompleteService> service);

private:
    void installServiceHandlers();
    void clearProgress();
    // Whether g and the noted field are still the presentation.
    bool isCurrent(uint64_t generation, const std::weak_ptr<OnboardingTutorialGhostBuffer>& field, bool hadField) const;
    std::string boundRealTextOrDraft() const;

    ObjectWillChange objectWillChange_;
    Observable<OnboardingDemoAutocompleteStatus> status_;
    Observable<bool> hasVisibleSuggestion_;
    Observable<bool> hasAcceptedSuggestion_;
    Observable<bool> hasDismissedSuggestion_;
    Observable<std::string> draft_;

    std::shared_ptr<OnboardingDemoAutocompleteService> service_;
    std::weak_ptr<OnboardingTutorialGhostBuffer> textView_;
    bool isPresented_ = false;
    uint64_t presentationGeneration_ = 0;
    std::optional<Task<void>> activationTask_;
    std::optional<Task<void>> dismissalTask_;
};

}  // namespace corvaline
