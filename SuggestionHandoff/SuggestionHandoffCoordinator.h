#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "SuggestionHandoff/SuggestionAcceptanceReservation.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"
#include "SuggestionHandoff/SuggestionDisplayCommand.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInjectionResult.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionPhysicalDisplayClaim.h"
#include "SuggestionHandoff/SuggestionPhysicalDisplayCommitOutcome.h"
#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The one object per product runtime through which a suggestion is shown,
// cleared, reserved for Tab acceptance and injected. It keeps the only
// authoritative record of what is on screen.
//
// Every render and clear joins one first-in, first-out queue and only the
// oldest may act; none is admitted while an acceptance is reserved, prepared or
// being typed, and a reservation completes only when no render or clear is
// acting. Each physical change takes a claim from the Tab capture gate and is
// carried out inside the gate's committer, which may refuse it.
//
// Main thread only. Operations that suspend re-check the generation, the queue
// and the acceptance state after every suspension, since other main-thread work
// runs meanwhile. An operation in progress keeps the coordinator alive; commit
// handlers, waiters' wake-ups and an injection's currentness test hold it
// weakly and act as "gone" once it has been released. Create it with `make`.
class SuggestionHandoffCoordinator final : public std::enable_shared_from_this<SuggestionHandoffCoordinator> {
    // Only `make` can build one, so that every coordinator is shared from the start.
    class ConstructionKey {
        friend class SuggestionHandoffCoordinator;
        ConstructionKey() = default;
    };

public:
    // True while a physical display change must wait for held physical input.
    using ShouldDeferReplacementRender = std::function<bool()>;
    using PhysicalDisplayClaimProvider = std::function<SuggestionPhysicalDisplayClaim()>;
    // One physical change; the committer runs it at most once, before it returns (it refers
    // to the caller's state and cannot be kept).
    using PhysicalDisplayMutation = FunctionRef<SuggestionPhysicalDisplayMutationOutcome()>;
    using PhysicalDisplayCommitter = std::function<SuggestionPhysicalDisplayCommitOutcome(
        const SuggestionPhysicalDisplayClaim& claim,
        const std::optional<SuggestionAcceptanceCaptureContract>& nextAcceptanceCapture,
        const PhysicalDisplayMutation& mutation)>;
    // True while the committer would refuse every physical change of this runtime whatever its
    // claim, so that an executor need not read for a draw that cannot land.
    using PhysicalDisplayRefusal = std::function<bool()>;
    // Whether the caller still wants this display.
    using RenderIsCurrent = std::function<bool()>;
    // Whether the caller accepts the resolution.
    using OnRenderResolved = std::function<bool(const SuggestionInteraction& interaction)>;
    using ShouldContinue = std::function<bool()>;
    using OnInjectionResolved = std::function<void(const SuggestionInjectionResult& result)>;
    using CurrentnessInvalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;

    // The three gate callbacks have no defaults here: a product runtime binds
    // them to its Tab capture gate. The ungated ones below serve the onboarding
    // demo, where no gate takes part, and must be asked for by name. Without a
    // refusal callback only the committer refuses.
    static std::shared_ptr<SuggestionHandoffCoordinator> make(
        std::shared_ptr<SuggestionSurfaceRendering> renderer, std::shared_ptr<SuggestionSurfaceInjecting> injector,
        ShouldDeferReplacementRender shouldDeferReplacementRender,
        PhysicalDisplayClaimProvider physicalDisplayClaimProvider, PhysicalDisplayCommitter physicalDisplayCommitter,
        PhysicalDisplayRefusal physicalDisplayRefusal = nullptr);

    // One output executor serves as renderer and injector.
    template <class OutputExecutor>
        requires std::is_base_of_v<SuggestionSurfaceRendering, OutputExecutor> &&
            std::is_base_of_v<SuggestionSurfaceInjecting, OutputExecutor>
    static std::shared_ptr<SuggestionHandoffCoordinator> make(const std::shared_ptr<OutputExecutor>& executor,
                                                              ShouldDeferReplacementRender shouldDeferReplacementRender,
                                                              PhysicalDisplayClaimProvider physicalDisplayClaimProvider,
                                                              PhysicalDisplayCommitter physicalDisplayCommitter,
                                                              PhysicalDisplayRefusal physicalDisplayRefusal = nullptr) {
        return make(std::shared_ptr<SuggestionSurfaceRendering>(executor),
                    std::shared_ptr<SuggestionSurfaceInjecting>(executor), std::move(shouldDeferReplacementRender),
                    std::move(physicalDisplayClaimProvider), std::move(physicalDisplayCommitter),
                    std::move(physicalDisplayRefusal));
    }

    SuggestionHandoffCoordinator(ConstructionKey, std::shared_ptr<SuggestionSurfaceRendering> renderer,
                                 std::shared_ptr<SuggestionSurfaceInjecting> injector,
                                 ShouldDeferReplacementRender shouldDeferReplacementRender,
                                 PhysicalDisplayClaimProvider physicalDisplayClaimProvider,
                                 PhysicalDisplayCommitter physicalDisplayCommitter,
                                 PhysicalDisplayRefusal physicalDisplayRefusal);

    // Never defers.
    static ShouldDeferReplacementRender ungatedDeferral();
    // Always hands out SuggestionPhysicalDisplayClaim::unrestricted().
    static PhysicalDisplayClaimProvider ungatedClaimProvider();
    // Ignores the claim and the capture contract, runs the mutation at once and
    // reports it committed with the mutation's outcome.
    static PhysicalDisplayCommitter ungatedCommitter();

    SuggestionHandoffCoordinator(const SuggestionHandoffCoordinator&) = delete;
    SuggestionHandoffCoordinator& operator=(const SuggestionHandoffCoordinator&) = delete;

    // The plan the screen shows, and the proof it was rendered against.
    const std::optional<SuggestionDisplayPlan>& currentDisplayPlan() const;
    const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const;

    // Shows a plan, or clears (always answering unchanged), or does nothing.
    Async<SuggestionDisplayApplyOutcome> apply(SuggestionDisplayCommand command, SuggestionSurfaceState surfaceProof,
                                               RenderIsCurrent renderIsCurrent, OnRenderResolved onRenderResolved);

    // The coordinator's own checks of a plan against a proof; reads no state.
    static SuggestionRenderPreflight renderPreflight(const SuggestionDisplayPlan& plan,
                                                     const SuggestionSurfaceState& surfaceProof);

    // Removes the ghost text of that surface (whatever is shown when absent).
    // The clear runs in a task of its own: cancelling the caller does not stop
    // it, and the caller still receives its outcome.
    Async<SuggestionClearOutcome> clearOutcome(std::optional<std::string> surfaceID);
    // True exactly when clearOutcome answered cleared.
    Async<bool> clear(std::optional<std::string> surfaceID);

    // Reserves the Tab acceptance of the visible plan for expectedToken, waiting
    // while a render or clear is acting. Absent when refused or withdrawn.
    Async<std::optional<SuggestionAcceptanceReservation>> reserveAcceptance(
        SuggestionAcceptanceToken expectedToken, CurrentnessInvalidation currentnessInvalidation,
        ShouldContinue shouldContinue);
    // Drops the reservation, and an injection pending under it, if it is the current one.
    void cancelAcceptanceReservation(SuggestionAcceptanceReservation reservation);
    // Binds an authorized injection to the reservation; true when it is now
    // pending. Changes nothing when it answers false.
    bool prepareInjection(const SuggestionAuthorizedInjection& injection, const SuggestionSurfaceState& currentSurface,
                          const SuggestionSurfaceState& renderedSurface,
                          SuggestionAcceptanceReservation reservation);
    // Types the pending injection. onInjectionResolved is called exactly once
    // with the result that is returned. A render or targeted clear requested
    // while the text is typed stops the injector at its next check.
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection,
                                            SuggestionSurfaceState currentSurface,
                                            SuggestionSurfaceState renderedSurface,
                                            SuggestionAcceptanceReservation reservation,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            OnInjectionResolved onInjectionResolved, ShouldContinue shouldContinue);

private:
    struct StateWaiter {
        Continuation<void> continuation;
        CurrentnessInvalidation currentnessInvalidation;
        std::optional<SuggestionAcceptanceCurrentnessInvalidation::Observation> currentnessObservation;
    };

    struct PendingAuthorizedInjection {
        SuggestionAuthorizedInjection injection;
        SuggestionSurfaceState currentSurface;
        SuggestionSurfaceState renderedSurface;
        uint64_t generation;
        SuggestionAcceptanceReservation reservation;
        bool operator==(const PendingAuthorizedInjection&) const = default;
    };

    struct ClearRegistration {
        uint64_t rendererOperationID;
        std::optional<std::string> surfaceID;
        std::optional<SuggestionDisplayPlan> displayPlanToClear;
    };

    struct RenderContext;
    struct RenderOutcomeState;
    // One render or clear in the queue, in the order they were asked for; only the head acts.
    struct RendererOperation {
        uint64_t id;
        // The surface a render is for; absent for a clear.
        std::optional<std::string> renderSurfaceID;
        bool superseded = false;
    };
    // What reports a rejection once the previous display has been cleared.
    enum class RejectionClearKind { preflight,
                                    inputReplay };

    using Self = std::shared_ptr<SuggestionHandoffCoordinator>;

    // Runs a member operation with a strong reference in its frame, so that the coordinator
    // outlives every operation in progress.
    template <class Result, class... Parameters, class... Arguments>
    static Async<Result> keepingAlive(Self self, Async<Result> (SuggestionHandoffCoordinator::*operation)(Parameters...),
                                      Arguments... arguments) {
        co_return co_await ((*self).*operation)(std::move(arguments)...);
    }

    // Waiting (every suspended operation waits here and re-checks afterwards).
    Async<void> waitForStateChange(std::function<bool()> condition, CurrentnessInvalidation currentnessInvalidation);
    void resumeStateWaiters();
    void resumeStateWaiter(uint64_t waiterID);
    static void forget(const StateWaiter& waiter);

    // Renderer-operation queue.
    uint64_t reserveRendererOperation(std::optional<std::string> renderSurfaceID);
    RendererOperation* rendererOperation(uint64_t operationID);
    void supersedeEarlierRenderOperations(uint64_t before, const std::optional<std::string>& surfaceID);
    bool isRenderOperationSuperseded(uint64_t operationID) const;
    void removeRendererOperation(uint64_t operationID);
    void cancelRendererOperation(uint64_t operationID);
    void finishRendererOperation(uint64_t operationID);
    bool isAdmitted(uint64_t operationID) const;
    void forgetVisibleDisplay();

    // Rendering.
    Async<SuggestionDisplayApplyOutcome> applyOperation(SuggestionDisplayCommand command,
                                                        SuggestionSurfaceState surfaceProof,
                                                        RenderIsCurrent renderIsCurrent,
                                                        OnRenderResolved onRenderResolved);
    Async<SuggestionDisplayApplyOutcome> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                                RenderIsCurrent renderIsCurrent, OnRenderResolved onRenderResolved);
    Async<SuggestionDisplayApplyOutcome> actRender(uint64_t operationID, uint64_t generation,
                                                   SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                                   RenderIsCurrent renderIsCurrent,
                                                   OnRenderResolved onRenderResolved);
    Async<SuggestionDisplayApplyOutcome> clearAfterRejection(std::optional<SuggestionDisplayPlan> planToClear,
                                                             SuggestionDisplayPlan plan,
                                                             SuggestionInteraction interaction, RejectionClearKind kind,
                                                             std::shared_ptr<RenderOutcomeState> outcome,
                                                             OnRenderResolved onRenderResolved);
    SuggestionDisplayApplyOutcome notChangedOutcome() const;
    bool handlerMustNotCommit(const RenderContext& context) const;
    template <class Mutation, class OnCommitted>
    static SuggestionRenderResult commitFromHandler(
        const std::shared_ptr<RenderContext>& context, bool requiresCurrentRender,
        const std::optional<SuggestionAcceptanceCaptureContract>& nextAcceptanceCapture, bool notesReplayClear,
        Mutation&& mutation, OnCommitted&& onCommitted);
    static void recordRejection(RenderContext& context, SuggestionRenderRejectionReason reason, bool report);
    static SuggestionRenderResult handleShow(const std::shared_ptr<RenderContext>& context,
                                             const SuggestionSurfaceState& renderedSurfaceProof,
                                             const std::function<bool()>& physicalShow,
                                             const std::function<void()>& rollbackToEmpty);
    static SuggestionRenderResult handleRejection(const std::shared_ptr<RenderContext>& context,
                                                  const SuggestionRenderRejectionReason& reason,
                                                  const std::function<void()>& physicalClear);
    static SuggestionRenderResult handlePlacementChange(const std::shared_ptr<RenderContext>& context,
                                                        const SuggestionSurfaceState& currentSurfaceProof,
                                                        const std::function<void()>& physicalClear);
    static bool isValidRenderedSurfaceProof(const SuggestionSurfaceState& renderedSurfaceProof,
                                            const SuggestionDisplayPlan& plan,
                                            const SuggestionSurfaceState& requestedSurfaceProof);
    static bool isValidPlacementChangeSurfaceProof(const SuggestionSurfaceState& currentSurfaceProof,
                                                   const SuggestionDisplayPlan& plan);

    // Clearing.
    Async<SuggestionClearOutcome> clearOperation(std::optional<std::string> surfaceID);
    Async<bool> clearBooleanOperation(std::optional<std::string> surfaceID);
    Async<SuggestionClearOutcome> performClear(ClearRegistration registration);
    Async<SuggestionClearOutcome> actClear(ClearRegistration registration);
    Async<bool> clearRenderedSuggestion(std::optional<SuggestionDisplayPlan> plan,
                                        std::optional<std::string> surfaceID, SuggestionPhysicalDisplayClaim claim,
                                        std::function<void()> afterPhysicalClear);

    // Acceptance.
    Async<std::optional<SuggestionAcceptanceReservation>> reserveAcceptanceOperation(
        SuggestionAcceptanceToken expectedToken, CurrentnessInvalidation currentnessInvalidation,
        ShouldContinue shouldContinue);
    Async<SuggestionInjectionResult> injectOperation(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState currentSurface,
        SuggestionSurfaceState renderedSurface, SuggestionAcceptanceReservation reservation,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
        OnInjectionResolved onInjectionResolved, ShouldContinue shouldContinue);
    bool visibleDisplayMatches(const SuggestionAcceptanceToken& token) const;
    bool authorizes(const SuggestionAuthorizedInjection& injection) const;
    static std::optional<std::string> acceptedText(int64_t count, const SuggestionDisplayPlan& plan);

    std::shared_ptr<SuggestionSurfaceRendering> renderer_;
    std::shared_ptr<SuggestionSurfaceInjecting> injector_;
    ShouldDeferReplacementRender shouldDeferReplacementRender_;
    PhysicalDisplayClaimProvider physicalDisplayClaimProvider_;
    PhysicalDisplayCommitter physicalDisplayCommitter_;
    PhysicalDisplayRefusal physicalDisplayRefusal_;
    std::optional<SuggestionDisplayPlan> visibleDisplayPlan_;
    std::optional<SuggestionSurfaceState> visibleSurfaceProof_;
    std::optional<PendingAuthorizedInjection> pendingInjection_;
    uint64_t renderGeneration_ = 0;
    int64_t inFlightRenderCount_ = 0;
    uint64_t nextRendererOperationID_ = 0;
    std::deque<RendererOperation> rendererOperations_;
    bool injectionInFlight_ = false;
    uint64_t nextAcceptanceReservationID_ = 0;
    std::optional<SuggestionAcceptanceReservation> acceptanceReservation_;
    uint64_t nextStateWaiterID_ = 0;
    std::map<uint64_t, StateWaiter> stateWaiters_;
};

}  // namespace corvaline
