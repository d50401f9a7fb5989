#pragma once

// The onboarding's guided practice over the production engine: a real autocomplete pipeline
// with its session, a real hand-off coordinator and the chat writing adapter. Only the two ends
// are the demo's own: the scripted model, and the practice field, reached through four handlers
// (draw ghost text, remove it, insert accepted text, status) that the demo view model installs.
// Every guard of the engine (surface revisions, byte-exact drafts, acceptance tokens, render
// commits) therefore works here exactly as in a supported application.
//
//     auto service = OnboardingDemoAutocompleteService::make(std::make_shared<OnboardingDemoScriptedModelExecutor>(),
//                                                            SuggestionInjectionPostAuthorization::unrestricted());
//     service->setOnShowSuggestion([field](const std::string& ghost) { return field->showGhost(ghost); });
//     co_await service->activate("");
//     service->updateDraft("Yes, I");              // a suggestion is prepared and shown
//     bool accepted = co_await service->acceptVisibleSuggestion();
//
// A suggestion is asked for only while the draft is exactly the starter text. Each activation
// and deactivation advances the presentation generation, and every refresh the refresh
// generation, so work started for an earlier one stops at its next check. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInjectionResult.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionRenderResult.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class AutocompleteModelExecuting;
class AutocompletePipeline;
struct AutocompleteTabCaptureUpdate;

struct OnboardingDemoAutocompleteStatus {
    // The practice cannot continue; the text is shown.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct WaitingForStarter {
        bool operator==(const WaitingForStarter&) const = default;
    };
    struct PreparingSuggestion {
        bool operator==(const PreparingSuggestion&) const = default;
    };
    struct SuggestionVisible {
        bool operator==(const SuggestionVisible&) const = default;
    };
    struct Accepting {
        bool operator==(const Accepting&) const = default;
    };
    CaseVariant<Failed, Idle, WaitingForStarter, PreparingSuggestion, SuggestionVisible, Accepting> value;

    static OnboardingDemoAutocompleteStatus failed(std::string message);
    static OnboardingDemoAutocompleteStatus idle();
    static OnboardingDemoAutocompleteStatus waitingForStarter();
    static OnboardingDemoAutocompleteStatus preparingSuggestion();
    static OnboardingDemoAutocompleteStatus suggestionVisible();
    static OnboardingDemoAutocompleteStatus accepting();
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const OnboardingDemoAutocompleteStatus&) const = default;
};
extern template class CaseVariant<
    OnboardingDemoAutocompleteStatus::Failed, OnboardingDemoAutocompleteStatus::Idle,
    OnboardingDemoAutocompleteStatus::WaitingForStarter,
    OnboardingDemoAutocompleteStatus::PreparingSuggestion,
    OnboardingDemoAutocompleteStatus::SuggestionVisible, OnboardingDemoAutocompleteStatus::Accepting>;

// The case name ("failed", "idle", ...).
std::string_view name(const OnboardingDemoAutocompleteStatus& status);

class OnboardingDemoAutocompleteService final : public std::enable_shared_from_this<OnboardingDemoAutocompleteService> {
public:
    using ShowSuggestion = std::function<bool(const std::string& text)>;
    using ClearSuggestion = std::function<void()>;
    // Answers the field's new real text, or nothing when it could not insert.
    using InjectSuggestion = std::function<std::optional<std::string>(const std::string& text)>;
    using StatusChanged = std::function<void(const OnboardingDemoAutocompleteStatus& status)>;

    static constexpr std::string_view surfaceID = "onboarding-demo-reply";
    static constexpr std::string_view contextFrameID = "onboarding-demo-chat-v1";
    static constexpr std::string_view starterText = "Yes, I";
    static constexpr std::string_view failureText =
        "The guided suggestion could not be prepared. Type \u201CYes, I\u201D again.";
    static constexpr uint64_t stableWritingProjectionMaximumAgeNanoseconds = 5'000'000'000;

    static std::shared_ptr<OnboardingDemoAutocompleteService> make(
        std::shared_ptr<AutocompleteModelExecuting> modelExecutor,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> acceptancePostAuthorization);
    ~OnboardingDemoAutocompleteService();
    OnboardingDemoAutocompleteService(const OnboardingDemoAutocompleteService&) = delete;
    OnboardingDemoAutocompleteService& operator=(const OnboardingDemoAutocompleteService&) = delete;

    void setOnShowSuggestion(ShowSuggestion handler) { onShowSuggestion_ = std::move(handler); }
    void setOnClearSuggestion(ClearSuggestion handler) { onClearSuggestion_ = std::move(handler); }
    void setOnInjectSuggestion(InjectSuggestion handler) { onInjectSuggestion_ = std::move(handler); }
    void setOnStatusChanged(StatusChanged handler) { onStatusChanged_ = std::move(handler); }

    // Starts a presentation with the practice field's current real text.
    Async<void> activate(std::string initialDraft);
    void deactivate();
    // The practice field's real text changed (or may have).
    void updateDraft(const std::string& text);
    // The practice field got keyboard focus with that real text.
    void handleFocus(const std::string& draft);
    // Accepts the next unit of the visible suggestion.
    Async<bool> acceptVisibleSuggestion();
    Async<bool> dismissVisibleSuggestion();

    const OnboardingDemoAutocompleteStatus& status() const { return status_; }
    const std::string& draft() const { return draft_; }
    uint64_t revisionId() const { return revisionId_; }
    bool isPresentationActive() const { return isPresentationActive_; }
    bool hasVisibleSuggestion() const { return hasVisibleSuggestion_; }
    const std::optional<SuggestionAcceptanceToken>& visibleAcceptanceToken() const { return visibleAcceptanceToken_; }

    // The demo surface at a revision with a draft, and the current one.
    static SuggestionSurfaceState demoSurface(uint64_t revisionId, std::string draft);
    SuggestionSurfaceState currentDemoSurface() const { return demoSurface(revisionId_, draft_); }
    static SuggestionPlacement demoPlacement();
    // The field after an acceptance: the draft extended by the accepted text, projected.
    static SuggestionSurfaceState projectAcceptedDemoSurface(const std::string& acceptedText,
                                                             const SuggestionSurfaceState& from);

    // The demo's output executor calls these.
    SuggestionRenderResult render(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof);
    void clear(const std::optional<SuggestionDisplayPlan>& displayPlan, const std::optional<std::string>& surfaceID);
    SuggestionInjectionResult inject(const std::string& text);

private:
    struct Private {};

public:
    OnboardingDemoAutocompleteService(Private, std::shared_ptr<AutocompleteModelExecuting> modelExecutor,
                                      std::shared_ptr<const SuggestionInjectionPostAuthorization> acceptancePostAuthorization);

private:
    // Built on first use.
    std::shared_ptr<AutocompletePipeline> pipeline();
    void handleTabCaptureUpdate(const AutocompleteTabCaptureUpdate& update);
    void setStatus(OnboardingDemoAutocompleteStatus status);
    void clearRenderedSuggestion();
    bool isStarter(std::string_view text) const;
    void scheduleRefresh(std::string reason, std::optional<SuggestionInteraction> interaction);
    bool refreshIsCurrent(uint64_t generation) const;
    Async<void> refresh(uint64_t generation, std::string reason, std::optional<SuggestionInteraction> interaction);

    ShowSuggestion onShowSuggestion_;
    ClearSuggestion onClearSuggestion_;
    InjectSuggestion onInjectSuggestion_;
    StatusChanged onStatusChanged_;
    std::shared_ptr<AutocompleteModelExecuting> modelExecutor_;
    ChatWritingAdapter writingAdapter_;
    std::shared_ptr<const SuggestionInjectionPostAuthorization> acceptancePostAuthorization_;
    std::string draft_;
    uint64_t revisionId_ = 1;
    uint64_t refreshGeneration_ = 0;
    uint64_t presentationGeneration_ = 0;
    std::optional<Task<void>> refreshTask_;
    bool isPresentationActive_ = false;
    bool hasVisibleSuggestion_ = false;
    std::optional<SuggestionDisplayPlan> renderedDisplayPlan_;
    std::optional<SuggestionAcceptanceToken> visibleAcceptanceToken_;
    std::optional<uint64_t> activeAcceptancePresentationGeneration_;
    OnboardingDemoAutocompleteStatus status_ = OnboardingDemoAutocompleteStatus::idle();
    std::shared_ptr<AutocompletePipeline> pipeline_;
};

}  // namespace corvaline
