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

// After the runtime handled a key: the structural discovery its text mutation may start, the
// host-settled verification, and for an ordinary key the caret refresh it asks for, unless a
// cancellation or reset during the key made that stale.
class GoogleDocsRuntimeCoordinator::KeyAftermath final : public RuntimeAppAftermath {
public:
    KeyAftermath(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator, KeystrokeEvent event, std::string targetBundleId,
                 bool discovers, std::optional<uint64_t> caretRefreshGeneration)
        : coordinator_(std::move(coordinator)),
          event_(std::move(event)),
          targetBundleId_(std::move(targetBundleId)),
          discovers_(discovers),
          caretRefreshGeneration_(caretRefreshGeneration) {}

    Async<void> run(NativeAppRuntimeAdapter& runtime) override {
        std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = coordinator_.lock();
        if (!coordinator) co_return;
        const std::optional<int32_t> processIdentifier = event_.targetProcessIdentifier;
        if (discovers_) coordinator->startStructuralDiscoveryIfNeeded(processIdentifier);
        coordinator->scheduleHostSettledVerificationIfNeeded(event_, targetBundleId_);
        if (caretRefreshGeneration_ && *caretRefreshGeneration_ == coordinator->lifecycleGeneration_ && processIdentifier) {
            co_await runtime.refreshSurfaceProof(coordinator->caretRefresh(event_, targetBundleId_));
        }
    }

private:
    std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator_;
    KeystrokeEvent event_;
    std::string targetBundleId_;
    bool discovers_;
    // The lifecycle generation an ordinary key that refreshes the caret started in.
    std::optional<uint64_t> caretRefreshGeneration_;
};

Async<RuntimeAppKeyPlan> GoogleDocsRuntimeCoordinator::willHandleKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                                                     std::string targetBundleId) {
    const bool hasCapturedTab = isCapturedTab(event);
    const bool isBoundary = host_->requiresFocusBoundaryReset(event, hasCapturedTab);
    if (isBoundary && !focusBoundaryResetIsPending()) invalidateFocusScopedStateSynchronously(event);
    // Whichever key started it, a pending boundary resets everything before the key is handled.
    if (focusBoundaryResetIsPending()) {
        co_await runtime.reset(std::nullopt, focusBoundaryReason(event));
        if (focusBoundaryResetIsPending()) co_return RuntimeAppKeyPlan::notHandled();
    }
    if (isBoundary) co_return co_await willHandleBoundaryKey(runtime, event, targetBundleId);
    co_return co_await willHandleOrdinaryKey(event, targetBundleId);
}

Async<RuntimeAppKeyPlan> GoogleDocsRuntimeCoordinator::willHandleBoundaryKey(NativeAppRuntimeAdapter& runtime,
                                                                             const KeystrokeEvent& event,
                                                                             const std::string& targetBundleId) {
    const bool refreshesCaret = host_->shouldRefreshSurfaceAfterCaretMove(event);
    const std::optional<int32_t> processIdentifier = event.targetProcessIdentifier;
    if (event.isGenericHostTextMutation()) {
        if (processIdentifier) {
            beginDraftTruthScope(*processIdentifier, event.hostTextMutationGeneration, event.hostTextMutationGeneration,
                                 false);
        }
        updateDraftTruth(event);
        startStructuralDiscoveryIfNeeded(processIdentifier);
        co_return RuntimeAppKeyPlan::handled(
            std::make_unique<KeyAftermath>(weak_from_this(), event, targetBundleId, true, std::nullopt));
    }
    // Anything else that ends the scope is not the engine's to handle.
    if (refreshesCaret && processIdentifier) co_await runtime.refreshSurfaceProof(caretRefresh(event, targetBundleId));
    co_return RuntimeAppKeyPlan::notHandled();
}

Async<RuntimeAppKeyPlan> GoogleDocsRuntimeCoordinator::willHandleOrdinaryKey(const KeystrokeEvent& event,
                                                                             const std::string& targetBundleId) {
    if (!co_await shouldForwardEventAfterGoogleDocsRouteGuard(event)) co_return RuntimeAppKeyPlan::notHandled();
    const bool refreshesCaret = host_->shouldRefreshSurfaceAfterCaretMove(event);
    const uint64_t generation = lifecycleGeneration_;
    const bool isTextMutation = event.isGenericHostTextMutation();
    updateDraftTruth(event);
    if (isTextMutation) startStructuralDiscoveryIfNeeded(event.targetProcessIdentifier);
    co_return RuntimeAppKeyPlan::handled(std::make_unique<KeyAftermath>(
        weak_from_this(), event, targetBundleId, isTextMutation, refreshesCaret ? std::optional(generation) : std::nullopt));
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
