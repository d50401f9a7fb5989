// Host settlement of journaled mutations, the re-reads after injected text, and the recovery after
// a failed paste proof. Every task here holds the coordinator weakly and checks it, its lifecycle
// generation and the state it was started for again after each suspension.

#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Sleep.h"

#include <chrono>
#include <utility>

namespace corvaline {

namespace {

constexpr std::chrono::nanoseconds kSettleDelay{80'000'000};

std::optional<uint64_t> awaitedFence(const GoogleDocsDraftReadRequirement& requirement) {
    if (const auto* settled = requirement.as<GoogleDocsDraftReadRequirement::AuthoritativeAfterHostSettlement>()) {
        return settled->mutationFence;
    }
    return std::nullopt;
}

// The snapshot still waits for the host to settle fence `fence` of process `processIdentifier`.
bool awaitsSettlement(const GoogleDocsScopedInputBuffer& snapshot, int32_t processIdentifier, uint64_t fence) {
    return snapshot.processIdentifier() == processIdentifier && snapshot.mutationFence() == fence &&
           snapshot.hostSettledMutationFence() != fence;
}

}  // namespace

RuntimeSurfaceProofRefresh GoogleDocsRuntimeCoordinator::settledRefresh(const std::string& targetBundleId,
                                                                        int32_t processIdentifier) const {
    const HostTextMutationCaptureFence::Snapshot fences = HostTextMutationCaptureFence::snapshot(processIdentifier);
    return RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::hostTextSettled,
                                      RuntimeSurfaceProofRefreshOrigin::independent(), targetBundleId, processIdentifier,
                                      false, false, std::nullopt, fences.capturedGeneration,
                                      fences.runtimeResolutionGeneration);
}

// -------------------------------------------------------------------------------------------------
// Host settlement.

void GoogleDocsRuntimeCoordinator::scheduleHostSettledVerificationIfNeeded(const KeystrokeEvent& event,
                                                                           const std::string& targetBundleId) {
    if (!event.type.is<KeystrokeType::Tab>() && !event.isGenericHostTextMutation()) return;
    if (!event.targetProcessIdentifier) return;
    const int32_t processIdentifier = *event.targetProcessIdentifier;
    const GoogleDocsDraftReadRequirement requirement = draftTruthSession_->draftReadRequirement();
    const std::optional<uint64_t> fence = awaitedFence(requirement);
    if (!fence || !awaitsSettlement(draftTruthSession_->snapshot(), processIdentifier, *fence)) return;
    if (targetBundleId != appBundleId_) return;
    if (draftTruthSession_->draftReadRequirement() != requirement ||
        !awaitsSettlement(draftTruthSession_->snapshot(), processIdentifier, *fence)) {
        return;
    }
    if (hostSettlementIsRunning(requirement)) return;
    scheduleHostSettledVerification(processIdentifier, requirement, targetBundleId, "keystroke", std::nullopt);
}

bool GoogleDocsRuntimeCoordinator::hostSettlementIsRunning(const GoogleDocsDraftReadRequirement& requirement) const {
    return hostSettlementTask_ && !hostSettlementTask_->isFinished() && hostSettlementRequirement_ == requirement;
}

void GoogleDocsRuntimeCoordinator::scheduleHostSettledVerification(
    int32_t processIdentifier, GoogleDocsDraftReadRequirement requirement, std::string targetBundleId, std::string,
    std::optional<GoogleDocsDraftTruthRecoveryFence> recoveryFence) {
    cancelHostSettlementVerification();
    hostSettlementRequirement_ = requirement;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    const uint64_t generation = lifecycleGeneration_;
    hostSettlementTask_ = Task<void>::start([weak, processIdentifier, requirement, targetBundleId = std::move(targetBundleId),
                                             generation, recoveryFence = std::move(recoveryFence)] {
        return runHostSettledVerification(weak, processIdentifier, requirement, targetBundleId, generation, recoveryFence);
    });
}

void GoogleDocsRuntimeCoordinator::finishHostSettlementVerification(const GoogleDocsDraftReadRequirement& requirement) {
    if (hostSettlementRequirement_ != requirement) return;
    // The task is the caller: dropped, not cancelled.
    hostSettlementTask_.reset();
    hostSettlementRequirement_.reset();
}

Async<void> GoogleDocsRuntimeCoordinator::runHostSettledVerification(
    std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator, int32_t processIdentifier,
    GoogleDocsDraftReadRequirement requirement, std::string targetBundleId, uint64_t generation,
    std::optional<GoogleDocsDraftTruthRecoveryFence> recoveryFence) {
    if (!co_await sleepFor(kSettleDelay)) co_return;
    const auto current = [&]() -> std::shared_ptr<GoogleDocsRuntimeCoordinator> {
        std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = coordinator.lock();
        if (!alive || isCurrentTaskCancelled() || alive->lifecycleGeneration_ != generation ||
            alive->hostSettlementRequirement_ != requirement) {
            return nullptr;
        }
        return alive;
    };
    const uint64_t fence = *awaitedFence(requirement);
    for (;;) {
        std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = current();
        if (!alive) co_return;
        if (recoveryFence &&
            !(alive->draftTruthRecoveryIsCurrent(*recoveryFence) && alive->recoveryRouteIsCurrent(*recoveryFence))) {
            alive->finishHostSettlementVerification(requirement);
            co_return;
        }
        // A discovery fills the host's candidate cache the read relies on: let it end first.
        if (!alive->structuralDiscoveryTask_ || alive->structuralDiscoveryTask_->isFinished()) break;
        const Task<void> discovery = *alive->structuralDiscoveryTask_;
        alive.reset();
        co_await discovery.value();
    }
    std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = current();
    if (!alive) co_return;
    GoogleDocsDraftTruthSession& journal = *alive->draftTruthSession_;
    const GoogleDocsScopedInputBuffer snapshot = journal.snapshot();
    if (journal.draftReadRequirement() != requirement || snapshot.processIdentifier() != processIdentifier ||
        snapshot.mutationFence() != fence || snapshot.hostSettledMutationFence() == fence) {
        alive->finishHostSettlementVerification(requirement);
        co_return;
    }
    if (journal.authorizeDraftRead(requirement)) {
        alive->finishHostSettlementVerification(requirement);
        if (!recoveryFence || alive->recoveryRouteIsCurrent(*recoveryFence)) {
            co_await alive->refreshThroughRuntime(alive->settledRefresh(targetBundleId, processIdentifier));
            alive->scheduleInjectedTextVerificationIfNeeded(alive->draftTruthSession_->snapshot().surfaceID(), false);
        }
        co_return;
    }
    // Refused: a recovery still in its state gives up the journal and reads afresh.
    const bool clears = recoveryFence && alive->recoveryRouteIsCurrent(*recoveryFence) &&
                        alive->draftTruthRecoveryIsCurrent(*recoveryFence);
    if (clears) alive->clearDraftTruth();
    alive->finishHostSettlementVerification(requirement);
    if (clears) alive->scheduleAuthoritativeInjectionRecoveryRefresh(*recoveryFence, false);
}

bool GoogleDocsRuntimeCoordinator::draftTruthRecoveryIsCurrent(const GoogleDocsDraftTruthRecoveryFence& fence) const {
    const GoogleDocsScopedInputBuffer snapshot = draftTruthSession_->snapshot();
    return snapshot.processIdentifier() == fence.processIdentifier && snapshot.truthScopeID() == fence.truthScopeID &&
           snapshot.surfaceID() == fence.surfaceID && draftTruthSession_->draftReadRequirement() == fence.readRequirement;
}

bool GoogleDocsRuntimeCoordinator::recoveryRouteIsCurrent(const GoogleDocsDraftTruthRecoveryFence& fence) const {
    return processTarget_ && processTarget_->processIdentifier == fence.processIdentifier &&
           activeSurfaceTracker_->surfaceID == fence.surfaceID &&
           googleDocsRouteAcceptanceValidation(fence.processIdentifier, fence.surfaceID).allowsAcceptance;
}

// -------------------------------------------------------------------------------------------------
// Injected text.

void GoogleDocsRuntimeCoordinator::injectionDidRecordDraftTruthMutation(const SuggestionAuthorizedInjection& injection,
                                                                        const SuggestionSurfaceState& surface,
                                                                        uint64_t mutationFence) {
    if (injection.surfaceID() != surface.surfaceID) return;
    const auto requirement = GoogleDocsDraftReadRequirement::authoritativeAfterHostSettlement(mutationFence);
    const auto namesFence = [&](const GoogleDocsScopedInputBuffer& snapshot) {
        return snapshot.surfaceID() == surface.surfaceID && snapshot.mutationFence() == mutationFence &&
               snapshot.processIdentifier().has_value();
    };
    const GoogleDocsScopedInputBuffer first = draftTruthSession_->snapshot();
    if (!namesFence(first) || draftTruthSession_->draftReadRequirement() != requirement) return;
    const int32_t processIdentifier = *first.processIdentifier();
    if (draftTruthSession_->draftReadRequirement() != requirement ||
        !awaitsSettlement(draftTruthSession_->snapshot(), processIdentifier, mutationFence)) {
        return;
    }
    if (hostSettlementIsRunning(requirement)) return;
    scheduleHostSettledVerification(processIdentifier, requirement, appBundleId_, "injection", std::nullopt);
}

void GoogleDocsRuntimeCoordinator::scheduleInjectedTextVerificationIfNeeded(const std::optional<std::string>& expectedSurfaceID,
                                                                            bool startsImmediately) {
    const GoogleDocsScopedInputBuffer snapshot = draftTruthSession_->snapshot();
    if (snapshot.pendingInjectedTextCount() <= 0 || !expectedSurfaceID || snapshot.surfaceID() != expectedSurfaceID) return;
    if (!snapshot.processIdentifier() || !snapshot.mutationFence()) return;
    const uint64_t fence = *snapshot.mutationFence();
    if (injectedTextVerificationFence_ == fence && injectedTextVerificationTask_) return;
    cancelInjectedTextVerification();
    injectedTextVerificationFence_ = fence;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    injectedTextVerificationTask_ =
        Task<void>::start([weak, startsImmediately, generation = lifecycleGeneration_, surfaceID = *expectedSurfaceID,
                           truthScopeID = snapshot.truthScopeID(), processIdentifier = *snapshot.processIdentifier(), fence] {
            return runInjectedTextVerification(weak, startsImmediately, generation, surfaceID, truthScopeID,
                                               processIdentifier, fence);
        });
}

Async<void> GoogleDocsRuntimeCoordinator::runInjectedTextVerification(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator,
                                                                      bool startsImmediately, uint64_t generation,
                                                                      std::string surfaceID,
                                                                      std::optional<std::string> truthScopeID,
                                                                      int32_t processIdentifier, uint64_t mutationFence) {
    if (!startsImmediately && !co_await sleepFor(kSettleDelay)) co_return;
    for (int pass = 1; pass <= 2; ++pass) {
        std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = coordinator.lock();
        if (!alive || isCurrentTaskCancelled() || alive->lifecycleGeneration_ != generation ||
            alive->activeSurfaceTracker_->surfaceID != surfaceID) {
            co_return;
        }
        const GoogleDocsScopedInputBuffer snapshot = alive->draftTruthSession_->snapshot();
        if (snapshot.truthScopeID() != truthScopeID || snapshot.surfaceID() != surfaceID ||
            snapshot.processIdentifier() != processIdentifier || snapshot.mutationFence() != mutationFence ||
            snapshot.pendingInjectedTextCount() < 1) {
            break;
        }
        co_await alive->refreshThroughRuntime(alive->settledRefresh(alive->appBundleId_, processIdentifier));
        if (pass == 2) break;
        alive.reset();
        if (!co_await sleepFor(kSettleDelay)) co_return;
    }
    std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = coordinator.lock();
    if (alive && alive->injectedTextVerificationFence_ == mutationFence) {
        alive->injectedTextVerificationTask_.reset();
        alive->injectedTextVerificationFence_.reset();
    }
}

void GoogleDocsRuntimeCoordinator::injectedTextProofDidFail(const GoogleDocsInjectedTextRollbackOutcome& outcome) {
    const GoogleDocsDraftTruthRecoveryFence* fence = nullptr;
    if (const auto* removed = outcome.as<GoogleDocsInjectedTextRollbackOutcome::Removed>()) fence = &removed->fence;
    if (const auto* invalidated = outcome.as<GoogleDocsInjectedTextRollbackOutcome::Invalidated>()) fence = &invalidated->fence;
    if (!fence || !recoveryRouteIsCurrent(*fence)) return;
    if (outcome.is<GoogleDocsInjectedTextRollbackOutcome::Invalidated>()) {
        // The journal cleared itself: read again whatever it says by then.
        cancelHostSettlementVerification();
        scheduleAuthoritativeInjectionRecoveryRefresh(*fence, false);
        return;
    }
    if (!draftTruthRecoveryIsCurrent(*fence)) return;
    cancelHostSettlementVerification();
    const std::optional<uint64_t> settledFence = awaitedFence(fence->readRequirement);
    if (!settledFence) {
        scheduleAuthoritativeInjectionRecoveryRefresh(*fence, true);
        return;
    }
    if (draftTruthSession_->draftReadRequirement() != fence->readRequirement ||
        !awaitsSettlement(draftTruthSession_->snapshot(), fence->processIdentifier, *settledFence) ||
        !draftTruthRecoveryIsCurrent(*fence) || !recoveryRouteIsCurrent(*fence) ||
        hostSettlementIsRunning(fence->readRequirement)) {
        return;
    }
    scheduleHostSettledVerification(fence->processIdentifier, fence->readRequirement, appBundleId_, "injectionRecovery", *fence);
}

void GoogleDocsRuntimeCoordinator::scheduleAuthoritativeInjectionRecoveryRefresh(GoogleDocsDraftTruthRecoveryFence fence,
                                                                                 bool requiresCurrentDraftTruth) {
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    Task<void>::start([weak, generation = lifecycleGeneration_, fence = std::move(fence),
                       requiresCurrentDraftTruth]() -> Async<void> {
        if (!co_await sleepFor(kSettleDelay)) co_return;
        std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = weak.lock();
        if (!alive || alive->lifecycleGeneration_ != generation) co_return;
        if (!alive->recoveryRouteIsCurrent(fence)) co_return;
        if (requiresCurrentDraftTruth && !alive->draftTruthRecoveryIsCurrent(fence)) co_return;
        co_await alive->refreshThroughRuntime(alive->settledRefresh(alive->appBundleId_, fence.processIdentifier));
    });
}

void GoogleDocsRuntimeCoordinator::injectedTextTransactionDidFinishWithoutConsumptionProof(uint64_t, const std::string& surfaceID,
                                                                                           const std::string&) {
    const GoogleDocsScopedInputBuffer snapshot = draftTruthSession_->snapshot();
    if (activeSurfaceTracker_->surfaceID != surfaceID || snapshot.surfaceID() != surfaceID || !snapshot.processIdentifier()) {
        return;
    }
    const int32_t processIdentifier = *snapshot.processIdentifier();
    if (!googleDocsRouteAcceptanceValidation(processIdentifier, surfaceID).allowsAcceptance) return;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    Task<void>::start([weak, generation = lifecycleGeneration_, surfaceID, truthScopeID = snapshot.truthScopeID(),
                       processIdentifier]() -> Async<void> {
        (void)co_await sleepFor(std::chrono::nanoseconds(0));
        std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = weak.lock();
        if (!alive || alive->lifecycleGeneration_ != generation || alive->activeSurfaceTracker_->surfaceID != surfaceID) {
            co_return;
        }
        const GoogleDocsScopedInputBuffer current = alive->draftTruthSession_->snapshot();
        if (current.truthScopeID() != truthScopeID || current.surfaceID() != surfaceID ||
            current.processIdentifier() != processIdentifier ||
            !alive->googleDocsRouteAcceptanceValidation(processIdentifier, surfaceID).allowsAcceptance) {
            co_return;
        }
        co_await alive->refreshThroughRuntime(alive->settledRefresh(alive->appBundleId_, processIdentifier));
    });
}

}  // namespace corvaline
