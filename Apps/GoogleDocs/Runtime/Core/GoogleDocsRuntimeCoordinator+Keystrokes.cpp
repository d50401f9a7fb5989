// Keystrokes, focus boundaries, the Tab route guard and the journal of the draft truth.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace corvaline {

std::string GoogleDocsRuntimeCoordinator::keyTypeName(const KeystrokeType& type) {
    struct Names {
        std::string operator()(const KeystrokeType::Character&) const { return "character"; }
        std::string operator()(const KeystrokeType::Navigation&) const { return "navigation"; }
        std::string operator()(const KeystrokeType::Backspace&) const { return "backspace"; }
        std::string operator()(const KeystrokeType::Enter&) const { return "enter"; }
        std::string operator()(const KeystrokeType::Tab&) const { return "tab"; }
        std::string operator()(const KeystrokeType::Escape&) const { return "escape"; }
        std::string operator()(const KeystrokeType::Modifier&) const { return "modifier"; }
        std::string operator()(const KeystrokeType::SystemKey&) const { return "systemKey"; }
    };
    return std::visit(Names{}, type.value);
}

// -------------------------------------------------------------------------------------------------
// Keystrokes.

Async<void> GoogleDocsRuntimeCoordinator::handle(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                                 std::optional<SuggestionOpportunity> suggestionOpportunity,
                                                 std::string targetBundleId) {
    const bool hasCapturedTab = isCapturedTab(event);
    const bool isBoundary = host_->requiresFocusBoundaryReset(event, hasCapturedTab);
    if (isBoundary && !focusBoundaryResetIsPending()) invalidateFocusScopedStateSynchronously(event);
    // Whichever key started it, a pending boundary resets everything before the key is handled.
    if (focusBoundaryResetIsPending()) {
        co_await runtime.reset(std::nullopt, focusBoundaryReason(event));
        if (focusBoundaryResetIsPending()) co_return;
    }
    if (isBoundary) {
        co_await handleBoundaryKey(runtime, std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
    } else {
        co_await handleOrdinaryKey(runtime, std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
    }
}

Async<void> GoogleDocsRuntimeCoordinator::handleBoundaryKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                                            std::optional<SuggestionOpportunity> suggestionOpportunity,
                                                            std::string targetBundleId) {
    const bool refreshesCaret = host_->shouldRefreshSurfaceAfterCaretMove(event);
    const std::optional<int32_t> processIdentifier = event.targetProcessIdentifier;
    if (event.isGenericHostTextMutation()) {
        if (processIdentifier) {
            beginDraftTruthScope(*processIdentifier, event.hostTextMutationGeneration, event.hostTextMutationGeneration,
                                 false);
        }
        updateDraftTruth(event);
        startStructuralDiscoveryIfNeeded(processIdentifier);
        co_await runtime.handleKeystroke(event, std::move(suggestionOpportunity), targetBundleId);
        startStructuralDiscoveryIfNeeded(processIdentifier);
        scheduleHostSettledVerificationIfNeeded(event, targetBundleId);
        co_return;
    }
    // Anything else that ends the scope is not the engine's to handle.
    if (refreshesCaret && processIdentifier) co_await runtime.refreshSurfaceProof(caretRefresh(event, targetBundleId));
}

Async<void> GoogleDocsRuntimeCoordinator::handleOrdinaryKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                                            std::optional<SuggestionOpportunity> suggestionOpportunity,
                                                            std::string targetBundleId) {
    if (!co_await shouldForwardEventAfterGoogleDocsRouteGuard(event)) co_return;
    const bool refreshesCaret = host_->shouldRefreshSurfaceAfterCaretMove(event);
    const uint64_t generation = lifecycleGeneration_;
    const std::optional<int32_t> processIdentifier = event.targetProcessIdentifier;
    const bool isTextMutation = event.isGenericHostTextMutation();
    updateDraftTruth(event);
    if (isTextMutation) startStructuralDiscoveryIfNeeded(processIdentifier);
    co_await runtime.handleKeystroke(event, std::move(suggestionOpportunity), targetBundleId);
    if (isTextMutation) startStructuralDiscoveryIfNeeded(processIdentifier);
    scheduleHostSettledVerificationIfNeeded(event, targetBundleId);
    // A cancellation or reset during the key makes its caret refresh stale.
    if (refreshesCaret && generation == lifecycleGeneration_ && processIdentifier) {
        co_await runtime.refreshSurfaceProof(caretRefresh(event, targetBundleId));
    }
}

Async<bool> GoogleDocsRuntimeCoordinator::shouldForwardEventAfterGoogleDocsRouteGuard(KeystrokeEvent event) {
    if (!event.type.is<KeystrokeType::Tab>()) co_return true;
    const std::optional<std::string> trackedSurfaceID = activeSurfaceTracker_->surfaceID;
    if (!trackedSurfaceID) co_return true;  // "noTrackedSurface"
    const GoogleDocsRouteAcceptanceValidation validation =
        googleDocsRouteAcceptanceValidation(event.targetProcessIdentifier, *trackedSurfaceID);
    if (validation.allowsAcceptance) co_return true;
    if (std::shared_ptr<Runtime> alive = runtime()) co_await alive->reset(std::nullopt, "googleDocsRouteChangedBeforeTabAcceptance");
    co_return false;
}

RuntimeSurfaceProofRefresh GoogleDocsRuntimeCoordinator::caretRefresh(const KeystrokeEvent& event,
                                                                      const std::string& targetBundleId) const {
    const int32_t processIdentifier = *event.targetProcessIdentifier;
    return RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::caretMoved,
                                      RuntimeSurfaceProofRefreshOrigin::independent(), targetBundleId, processIdentifier,
                                      false, false, std::nullopt, HostTextMutationCaptureFence::latestGeneration(processIdentifier),
                                      HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(processIdentifier));
}

void GoogleDocsRuntimeCoordinator::invalidateFocusScopedStateSynchronously(const KeystrokeEvent& event) {
    if (focusBoundaryResetGeneration_ == std::numeric_limits<uint64_t>::max()) {
        focusBoundaryResetGeneration_ = 1;
        completedFocusBoundaryResetGeneration_ = 0;
    } else {
        ++focusBoundaryResetGeneration_;
    }
    clearDraftTruth();
    activeSurfaceTracker_->surfaceID.reset();
    if (event.targetProcessIdentifier) {
        routeCache_.erase(*event.targetProcessIdentifier);
    } else {
        routeCache_.clear();
    }
    if (std::shared_ptr<Runtime> alive = runtime()) alive->cancelPendingWork(focusBoundaryReason(event));
}

void GoogleDocsRuntimeCoordinator::inputResolutionDidComplete(const KeystrokeEvent& event) {
    if (!host_->shouldRetryDeferredDisplayCommit(event)) return;
    if (!event.targetProcessIdentifier) return;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    const uint64_t generation = lifecycleGeneration_;
    const int32_t processIdentifier = *event.targetProcessIdentifier;
    Task<void>::start([weak, generation, processIdentifier] {
        return retryDeferredDisplayCommitThrough(weak, generation, processIdentifier);
    });
}

Async<void> GoogleDocsRuntimeCoordinator::retryDeferredDisplayCommitThrough(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator,
                                                                            uint64_t generation, int32_t processIdentifier) {
    std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = coordinator.lock();
    if (!alive || alive->lifecycleGeneration_ != generation) co_return;
    std::shared_ptr<Runtime> runtime = alive->runtime();
    if (!runtime) co_return;
    (void)co_await runtime->retryDeferredDisplayCommit(processIdentifier);
}

// -------------------------------------------------------------------------------------------------
// The journal.

void GoogleDocsRuntimeCoordinator::updateDraftTruth(const KeystrokeEvent& event) {
    const bool isTextMutation = event.isGenericHostTextMutation();
    const bool isNavigation = event.type.is<KeystrokeType::Navigation>();
    const auto* character = event.type.as<KeystrokeType::Character>();
    const bool isSelectAll = character && event.modifiers.contains(KeyboardModifierFlags::command) &&
                             (character->text == "a" || character->text == "A");
    if (!isTextMutation && !isNavigation && !isSelectAll) return;
    if (!event.targetProcessIdentifier) {
        clearDraftTruth();
    } else if (beginDraftTruthScope(*event.targetProcessIdentifier, event.hostTextMutationGeneration,
                                    event.hostTextMutationGeneration, false)) {
        GoogleDocsDraftMutation mutation = GoogleDocsDraftMutation::invalidate();
        if (isTextMutation && host_->canProjectWithoutLiveRead(event)) {
            if (character) mutation = GoogleDocsDraftMutation::insert(character->text);
            if (event.type.is<KeystrokeType::Enter>()) mutation = GoogleDocsDraftMutation::insert("\n");
            if (event.type.is<KeystrokeType::Backspace>()) mutation = GoogleDocsDraftMutation::deleteBackward();
        }
        draftTruthSession_->record(mutation, event.hostTextMutationGeneration);
    }
    if (isNavigation) activeSurfaceTracker_->surfaceID.reset();
}

}  // namespace corvaline
