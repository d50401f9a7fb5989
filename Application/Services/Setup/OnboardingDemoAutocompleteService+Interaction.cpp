// The demo's interaction: showing and hiding the practice field, refreshing its suggestion as the
// person types, and accepting or dismissing what is shown. (Its pipeline and output are built in
// OnboardingDemoAutocompleteService.cpp.)

#include "Application/Services/Setup/OnboardingDemoAutocompleteService.h"

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Services/Setup/OnboardingDemoScript.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

using Status = OnboardingDemoAutocompleteStatus;
using Service = OnboardingDemoAutocompleteService;

}  // namespace

Async<void> Service::activate(std::string initialDraft) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    presentationGeneration_ = nextGeneration(presentationGeneration_);
    const uint64_t generation = presentationGeneration_;
    isPresentationActive_ = true;
    if (refreshTask_) refreshTask_->cancel();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    draft_ = std::move(initialDraft);
    revisionId_ = nextGeneration(revisionId_);
    clearRenderedSuggestion();
    setStatus(Status::idle());
    std::weak_ptr<Service> weakSelf = self;
    auto shouldContinue = [weakSelf, generation] {
        auto service = weakSelf.lock();
        return service && service->isPresentationActive_ && service->presentationGeneration_ == generation;
    };
    std::shared_ptr<AutocompletePipeline> demoPipeline = pipeline();
    co_await demoPipeline->reset(std::string(surfaceID), "onboardingDemoActivated", shouldContinue, std::nullopt);
    if (isPresentationActive_ && presentationGeneration_ == generation) scheduleRefresh("presentationActivated", std::nullopt);
}

void Service::deactivate() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresentationActive_) return;
    isPresentationActive_ = false;
    presentationGeneration_ = nextGeneration(presentationGeneration_);
    const uint64_t generation = presentationGeneration_;
    if (refreshTask_) refreshTask_->cancel();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    clearRenderedSuggestion();
    setStatus(Status::idle());
    Task<void>::start([weakSelf = weak_from_this(), generation]() -> Async<void> {
        auto self = weakSelf.lock();
        if (!self) co_return;
        auto shouldContinue = [weakSelf, generation] {
            auto service = weakSelf.lock();
            return service && !service->isPresentationActive_ && service->presentationGeneration_ == generation;
        };
        std::shared_ptr<AutocompletePipeline> demoPipeline = self->pipeline();
        co_await demoPipeline->reset(std::string(surfaceID), "onboardingDemoDeactivated", shouldContinue, std::nullopt);
    });
}

void Service::scheduleRefresh(std::string reason, std::optional<SuggestionInteraction> interaction) {
    if (!isPresentationActive_) return;
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    const uint64_t generation = refreshGeneration_;
    if (refreshTask_) refreshTask_->cancel();
    refreshTask_.emplace(Task<void>::start(
        [weakSelf = weak_from_this(), generation, reason = std::move(reason), interaction = std::move(interaction)]() -> Async<void> {
            auto self = weakSelf.lock();
            if (!self) co_return;
            co_await self->refresh(generation, reason, interaction);
        }));
}

bool Service::refreshIsCurrent(uint64_t generation) const {
    return isPresentationActive_ && refreshGeneration_ == generation && !isCurrentTaskCancelled();
}

Async<void> Service::refresh(uint64_t generation, std::string reason, std::optional<SuggestionInteraction> interaction) {
    if (!refreshIsCurrent(generation)) co_return;
    std::shared_ptr<AutocompletePipeline> demoPipeline = pipeline();
    if (isStarter(draft_)) {
        setStatus(Status::preparingSuggestion());
        SuggestionSurfaceState surface = currentDemoSurface();
        ChatProductWritingContract contract;
        contract.surfaceID = surface.surfaceID;
        contract.revisionId = surface.revisionId;
        contract.contextTurns = OnboardingDemoScript::contextTurns();
        contract.contextFrameID = std::string(contextFrameID);
        contract.capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip;
        contract.userContext = draft_;
        contract.userDraft = draft_;
        WritingAutocompleteContract writing = writingAdapter_.autocompleteContract(contract);
        DiagnosticLog::log([&] {
            return "[OnboardingDemo] Preparing guided autocomplete: reason=" + reason +
                   ", revision=" + std::to_string(surface.revisionId) +
                   ", draftLength=" + std::to_string(text::graphemeCount(draft_));
        });
        co_await demoPipeline->update(std::move(writing), std::move(surface), std::move(interaction));
        co_await demoPipeline->waitForModelIdle();
        if (refreshIsCurrent(generation) && !hasVisibleSuggestion_ && status_.is<Status::PreparingSuggestion>()) {
            setStatus(Status::failed(std::string(failureText)));
        }
        co_return;
    }
    std::weak_ptr<Service> weakSelf = weak_from_this();
    auto shouldContinue = [weakSelf, generation] {
        auto service = weakSelf.lock();
        return service && service->refreshIsCurrent(generation);
    };
    co_await demoPipeline->reset(std::string(surfaceID), "onboardingDemoWaitingForStarter", shouldContinue, std::nullopt);
    if (refreshIsCurrent(generation)) {
        clearRenderedSuggestion();
        setStatus(Status::waitingForStarter());
    }
}

void Service::updateDraft(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresentationActive_) return;
    if (!SuggestionTextBytes::bytesEqual(text, draft_)) {
        SuggestionSurfaceState before = currentDemoSurface();
        draft_ = text;
        revisionId_ = nextGeneration(revisionId_);
        SuggestionSurfaceState after = currentDemoSurface();
        hasVisibleSuggestion_ = false;
        scheduleRefresh("draftChanged", SuggestionInteraction::surfaceTextChanged(std::move(before), std::move(after)));
        return;
    }
    if (isStarter(text) && !hasVisibleSuggestion_) scheduleRefresh("sameDraftRefresh", std::nullopt);
}

void Service::handleFocus(const std::string& draft) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresentationActive_) return;
    if (!SuggestionTextBytes::bytesEqual(draft, draft_)) {
        updateDraft(draft);
        return;
    }
    if (isStarter(draft) && !hasVisibleSuggestion_) scheduleRefresh("focus", std::nullopt);
}

SuggestionRenderResult Service::render(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof) {
    CORVALINE_ASSERT_MAIN_THREAD();
    ShowSuggestion show = onShowSuggestion_;
    const bool accepted = isPresentationActive_ && plan.surfaceID() == surfaceID && surfaceProof.surfaceID == surfaceID &&
                          surfaceProof.revisionId == revisionId_ &&
                          SuggestionTextBytes::bytesEqual(surfaceProof.draft, draft_) && show &&
                          show(plan.suggestionText());
    if (!accepted) return SuggestionRenderResult::rejected(SuggestionRenderRejectionReason::renderProofRejected());
    hasVisibleSuggestion_ = true;
    renderedDisplayPlan_ = plan;
    setStatus(Status::suggestionVisible());
    DiagnosticLog::log([&] {
        return "[OnboardingDemo] Rendered guided autocomplete suggestion length=" +
               std::to_string(text::graphemeCount(plan.suggestionText()));
    });
    return SuggestionRenderResult::rendered(surfaceProof);
}

void Service::clear(const std::optional<SuggestionDisplayPlan>& displayPlan, const std::optional<std::string>& surface) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (surface && *surface != surfaceID) return;
    if (displayPlan && (!renderedDisplayPlan_ || !(*displayPlan == *renderedDisplayPlan_))) return;
    clearRenderedSuggestion();
    if (isPresentationActive_ && !status_.is<Status::Accepting>()) {
        setStatus(isStarter(draft_) ? Status::preparingSuggestion() : Status::waitingForStarter());
    }
}

SuggestionInjectionResult Service::inject(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!activeAcceptancePresentationGeneration_ || !isPresentationActive_ ||
        *activeAcceptancePresentationGeneration_ != presentationGeneration_) {
        return SuggestionInjectionResult::notAttempted("demoPresentationInactive");
    }
    if (text.empty()) return SuggestionInjectionResult::notAttempted("emptyDemoInjection");
    if (InjectSuggestion handler = onInjectSuggestion_) {
        if (std::optional<std::string> fieldText = handler(text)) {
            // The accepted-surface projection has already told the session the new draft.
            draft_ = std::move(*fieldText);
            hasVisibleSuggestion_ = false;
            return SuggestionInjectionResult(true, true, true, "onboardingDemoTextView");
        }
    }
    return SuggestionInjectionResult::notAttempted("demoTextViewUnavailable");
}

Async<bool> Service::acceptVisibleSuggestion() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    const uint64_t generation = presentationGeneration_;
    if (!isPresentationActive_ || !visibleAcceptanceToken_) co_return false;
    activeAcceptancePresentationGeneration_ = generation;
    SuggestionSurfaceState surface = currentDemoSurface();
    SuggestionAcceptanceToken token = *visibleAcceptanceToken_;
    setStatus(Status::accepting());
    std::weak_ptr<Service> weakSelf = self;
    auto shouldContinue = [weakSelf, generation] {
        auto service = weakSelf.lock();
        return service && service->isPresentationActive_ && service->presentationGeneration_ == generation;
    };
    std::shared_ptr<AutocompletePipeline> demoPipeline = pipeline();
    const AutocompleteAcceptanceResult result = co_await demoPipeline->acceptNext(
        std::move(surface), std::move(token), acceptancePostAuthorization_, std::nullopt, nullptr, shouldContinue);
    const bool stillCurrent = isPresentationActive_ && presentationGeneration_ == generation;
    if (activeAcceptancePresentationGeneration_ == generation) activeAcceptancePresentationGeneration_.reset();
    if (!stillCurrent) co_return false;
    bool accepted = false;
    if (const auto* acceptance = result.as<AutocompleteAcceptanceResult::Accepted>()) {
        DiagnosticLog::log([&] {
            return "[OnboardingDemo] Accepted guided autocomplete text length=" +
                   std::to_string(text::graphemeCount(acceptance->acceptedText));
        });
        accepted = true;
        // The field now shows the accepted text; reading it proves that to the session, which
        // holds the next Tab until the accepted step is seen in the field.
        co_await demoPipeline->refreshSurface(currentDemoSurface(), true);
        if (!isPresentationActive_ || presentationGeneration_ != generation) co_return false;
    } else if (const AutocompleteAcceptanceRejection* rejection = result.rejection()) {
        DiagnosticLog::log([&] { return "[OnboardingDemo] Guided autocomplete accept rejected: " + rejection->reason(); });
    }
    setStatus(hasVisibleSuggestion_ ? Status::suggestionVisible() : Status::failed(std::string(failureText)));
    co_return accepted;
}

Async<bool> Service::dismissVisibleSuggestion() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    const uint64_t generation = presentationGeneration_;
    if (!isPresentationActive_ || !hasVisibleSuggestion_) co_return false;
    if (refreshTask_) refreshTask_->cancel();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    SuggestionInteraction interaction = SuggestionInteraction::dismiss(std::string(surfaceID), revisionId_);
    SuggestionSurfaceState proof = currentDemoSurface();
    std::shared_ptr<AutocompletePipeline> demoPipeline = pipeline();
    co_await demoPipeline->handleSurfaceInteraction(std::move(interaction), std::move(proof));
    if (!isPresentationActive_ || presentationGeneration_ != generation) co_return false;
    clearRenderedSuggestion();
    setStatus(Status::waitingForStarter());
    DiagnosticLog::log([] { return std::string("[OnboardingDemo] Dismissed guided autocomplete suggestion"); });
    co_return true;
}

}  // namespace corvaline
