#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/App/RuntimeApp.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Apps/Notes/NotesApp.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The coordinator's own cost per keystroke: a text-mutation request from scheduling to the
// pipeline's surface refresh, with readers and a pipeline that answer at once, on the test
// executor (one turn for the refresh task's yield, no timers).

// Answers every decision with `proceed` and applies every refresh.
class InstantPipeline final : public RuntimeAutocompleteEngine {
public:
    std::optional<SuggestionSurfaceState> proof;
    int64_t refreshes = 0;

    AutocompleteReadScope preferredReadScope() const override { return AutocompleteReadScope::surfaceOnly; }
    uint64_t fullContextReadRequestGeneration() const override { return 0; }
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation() const override {
        return noObligation;
    }
    const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const override { return proof; }
    void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler) override {}
    bool writingProjectionLeaseRevalidationIsRequired(const WritingProjectionLeaseRevalidationRequirement&) override {
        return false;
    }
    bool writingProjectionLeaseAllowsAcceptance(std::string_view) override { return true; }
    Async<RuntimeAutocompletePipelineMutationResult> update(WritingAutocompleteContract, SuggestionSurfaceState,
                                                            std::optional<SuggestionInteraction>,
                                                            std::optional<RuntimeHostTextMutationCommitFence>,
                                                            ShouldApply) override {
        co_return RuntimeAutocompletePipelineMutationResult::committed;
    }
    Async<RuntimeAutocompletePipelineMutationResult> handleProductWritingContractUnavailable(
        std::optional<std::string>, std::string, std::optional<RuntimeHostTextMutationCommitFence>, ShouldApply) override {
        co_return RuntimeAutocompletePipelineMutationResult::committed;
    }
    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(SuggestionSurfaceState surface,
                                                                    StableWritingProjectionRefreshPolicy,
                                                                    std::optional<RuntimeHostTextMutationCommitFence>,
                                                                    ShouldApply shouldApply) override {
        if (!shouldApply()) co_return RuntimeAutocompletePipelineMutationResult::skipped;
        proof = std::move(surface);
        ++refreshes;
        co_return RuntimeAutocompletePipelineMutationResult::committed;
    }
    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() const override { return false; }
    Async<void> beginSurfaceProofRefresh(ShouldApply) override { co_return; }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> textMutationSurfaceReadDecision(
        SuggestionSurfaceState, std::optional<std::string>, std::string, std::optional<RuntimeHostTextMutationCommitFence>,
        ShouldApply) override {
        co_return proceed();
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> surfaceReadMissingDecision(
        std::optional<std::string>, std::string, std::optional<RuntimeHostTextMutationCommitFence>, ShouldApply) override {
        co_return proceed();
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> placementReadinessDecision(
        SuggestionSurfaceState, std::optional<std::string>, std::string, std::optional<RuntimeHostTextMutationCommitFence>,
        ShouldApply) override {
        co_return proceed();
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> geometryStabilityDecision(
        std::optional<SuggestionSurfaceState>, SuggestionSurfaceState, std::optional<std::string>, std::string,
        std::optional<RuntimeHostTextMutationCommitFence>, ShouldApply) override {
        co_return proceed();
    }

    // The keystroke road past the coordinator, which this benchmark does not time.
    Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction,
                                                                          std::optional<SuggestionSurfaceState>) override {
        co_return std::nullopt;
    }
    Async<bool> handleSurfaceProofUnavailable(std::optional<std::string>, std::string, bool,
                                              std::optional<AutocompleteAcceptanceStartLease>, bool) override {
        co_return true;
    }
    void noteSuggestionOpportunity(SuggestionOpportunity) override {}
    void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken&) override {}
    void setDiagnosticAppBundleId(std::optional<std::string>) override {}
    Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> waitUntilAcceptanceCanStart(std::string, CurrentnessInvalidation,
                                                                                            ShouldContinue) override {
        co_return std::nullopt;
    }
    void cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease&) override {}
    Async<AutocompleteAcceptanceResult> acceptNext(SuggestionSurfaceState, SuggestionAcceptanceToken,
                                                   std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                                   std::optional<AutocompleteAcceptanceStartLease>, CurrentnessInvalidation,
                                                   ShouldContinue) override {
        co_return AutocompleteAcceptanceResult::rejected(AutocompleteAcceptanceRejection("unused", std::nullopt, std::nullopt, false));
    }
    bool canAcceptNext(const SuggestionSurfaceState&, const SuggestionAcceptanceToken&) override { return false; }
    void appendTabCaptureUpdateObserver(TabCaptureUpdateHandler) override {}
    Async<bool> reset(std::optional<std::string>, std::string, ShouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy>) override {
        co_return true;
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override {
        co_return RuntimePhysicalSuggestionClearSettlement::alreadyEmpty;
    }
    Async<bool> retryDeferredDisplayCommit() override { co_return false; }

private:
    const std::optional<AutocompleteFullContextRecoveryObligation> noObligation;

    static AutocompleteSurfaceRefreshCommand proceed() {
        return {.action = AutocompleteSurfaceRefreshAction::proceed, .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal};
    }
};

SuggestionSurfaceState surface(uint64_t revisionId, const std::string& draft);

// The coordinator's app: its surface read shows the benchmark's draft, and no full read reaches
// its product.
class NoProductApp final : public RuntimeApp {
public:
    Async<ContractsReadResult> readContracts(std::optional<AXUIElement>, uint64_t) override {
        co_return ContractsReadResult::unavailable(false, "unused");
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>&, uint64_t revisionId) override {
        return surface(revisionId, draft);
    }
    std::string draft;
    AppOutputExecutor outputExecutor() const override { return {}; }
    RuntimeAppWriting writingContract(const Contracts&, const std::optional<SuggestionInteraction>&) override {
        return RuntimeAppWriting::unavailable("unused");
    }
};

using Coordinator = RuntimeAutocompleteCoordinator;

// A process no key was ever captured for: every read is resolved.
constexpr int32_t process = 990001;

// The runtime that owns the coordinator: the process is always active, every read gets the one
// root and the next revision, and nothing resets.
class BenchmarkRuntime final : public RuntimeAutocompleteCoordinatorOwner {
public:
    explicit BenchmarkRuntime(AXUIElement root) : root_(std::move(root)) {}
    std::optional<int32_t> activeProcessIdentifier() const override { return process; }
    std::optional<AXUIElement> preparedRoot(int32_t) override { return root_; }
    uint64_t takeNextRevisionId() override { return ++revision_; }
    Async<void> resetRuntime(std::optional<std::string>, std::string) override { co_return; }
    Async<void> refreshDidComplete(int32_t, std::string) override { co_return; }

private:
    AXUIElement root_;
    uint64_t revision_ = 1;
};

SuggestionSurfaceState surface(uint64_t revisionId, const std::string& draft) {
    const SuggestionPlacement placement{.composeFrame = {.x = 100, .y = 200, .width = 600, .height = 40},
                                        .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
                                        .remainingInlineWidth = 400,
                                        .lineHeight = 16,
                                        .fontName = "Body",
                                        .fontSize = 13};
    return {.surfaceID = "notes:compose",
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(placement),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

void BM_TextMutationToSurfaceRefresh(benchmark::State& state) {
    TestExecutor executor;
    auto pipeline = std::make_shared<InstantPipeline>();
    auto app = std::make_shared<NoProductApp>();
    pipeline->proof = surface(1, "Thanks for the upd");
    std::string& draft = app->draft;
    draft = "Thanks for the upd";
    // Made once: the coordinator only hands the root on.
    auto runtime = std::make_shared<BenchmarkRuntime>(AXUIElement::application(process));
    auto coordinator = Coordinator::make(Coordinator::Arguments{
        .app = app,
        .runtime = runtime,
        .engine = pipeline,
        .diagnosticNamespace = "notes",
        .appBundleId = std::string(NotesApp::bundleId),
        .defaultRefreshDelayNanoseconds = 35'000'000,
        .firstSurfaceAcquisitionRetryLimit = 3,
    });
    const std::string typed = "ate ";
    size_t next = 0;
    for (auto _ : state) {
        draft.push_back(typed[next++ % typed.size()]);
        coordinator->scheduleRefresh({.processIdentifier = process,
                                      .reason = "textMutation",
                                      .purpose = RuntimeAutocompleteRefreshPurpose::textMutation(),
                                      .timing = AutocompleteSurfaceRefreshRetryTiming::normal});
        executor.runUntilIdle();
        if (draft.size() > 200) draft.resize(18);
    }
    if (pipeline->refreshes != static_cast<int64_t>(state.iterations())) state.SkipWithError("a keystroke was not refreshed");
    coordinator.reset();
}
BENCHMARK(BM_TextMutationToSurfaceRefresh);

}  // namespace
}  // namespace corvaline
