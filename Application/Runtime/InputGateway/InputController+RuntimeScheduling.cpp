// Resets of the runtime, surface-proof refreshes and the guarded pre-typing acquisition. Each
// request carries `runtimeTaskGeneration`; a delayed one that finds it moved on does nothing.

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"

#include <chrono>
#include <utility>

namespace corvaline {

namespace {

struct TextMutationFences {
    std::optional<uint64_t> generation;
    std::optional<uint64_t> resolution;
};

TextMutationFences fencesOf(std::optional<int32_t> processIdentifier) {
    if (!processIdentifier) return {};
    return {HostTextMutationCaptureFence::latestGeneration(*processIdentifier),
            HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(*processIdentifier)};
}

RuntimeResetContext contextOf(const std::string& reason) { return RuntimeResetContext::legacy(reason); }

}  // namespace

void InputController::invalidateRuntimeWork() {
    tabCaptureGate_->clear();
    pendingFocusBoundaryReset_.reset();
    focusBoundaryAllowsNextExplicitRefreshActivation_ = false;
    runtimeTaskGeneration_ = nextGeneration(runtimeTaskGeneration_);
}

void InputController::scheduleRuntimeReset(std::optional<std::string> surfaceID, const std::string& reason) {
    invalidateRuntimeWork();
    runtimeEventHandler_->beginReset(std::move(surfaceID), contextOf(reason));
}

Async<void> InputController::resetRuntimeNow(std::optional<std::string> surfaceID, std::string reason) {
    invalidateRuntimeWork();
    const RuntimeResetContext context = contextOf(reason);
    RuntimeResetLease lease = runtimeEventHandler_->beginReset(std::move(surfaceID), context);
    co_await lease.waitForCompletion();
}

InputController::PendingFocusBoundaryReset InputController::scheduleRuntimeActiveReset(
    const std::string& reason, std::optional<RuntimeResetContext> context,
    std::optional<RuntimeSurfaceProofRefresh> pretypingSurfaceProofRefresh,
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds) {
    RuntimeResetContext resetContext = context ? std::move(*context) : contextOf(reason);
    tabCaptureGate_->clear();
    runtimeTaskGeneration_ = nextGeneration(runtimeTaskGeneration_);
    const uint64_t generation = runtimeTaskGeneration_;

    const auto* boundary = resetContext.kind.focusBoundaryKind();
    RuntimeResetLease lease = [&] {
        if (boundary && boundary->is<RuntimeFocusBoundaryKind::AppSwitch>() && !pendingAppSwitchFocusBoundaries_.empty()) {
            std::vector<RuntimeResetLease> extending;
            for (const auto& pending : pendingAppSwitchFocusBoundaries_) extending.push_back(pending.resetLease);
            return runtimeEventHandler_->beginActiveReset(resetContext, std::move(extending));
        }
        return runtimeEventHandler_->beginActiveReset(resetContext);
    }();

    PendingFocusBoundaryReset pending{.runtimeTaskGeneration = generation,
                                      .context = std::move(resetContext),
                                      .resetLeases = {std::move(lease)}};
    pendingFocusBoundaryReset_ = pending;
    // The next command key may activate an adapter.
    focusBoundaryAllowsNextExplicitRefreshActivation_ = true;

    Task<void>::start([weakSelf = weak_from_this(), generation, leases = pending.resetLeases,
                       refresh = std::move(pretypingSurfaceProofRefresh),
                       delay = pretypingSurfaceAcquisitionDelayNanoseconds]() -> Async<void> {
        if (weakSelf.expired()) co_return;
        auto isCurrent = [&] {
            auto self = weakSelf.lock();
            return self && self->runtimeTaskGeneration_ == generation;
        };
        if (isCurrent()) {
            for (const auto& lease : leases) co_await lease.waitForCompletion();
        }
        bool slept = true;
        if (isCurrent() && refresh) {
            if (delay > 0) slept = co_await sleepFor(std::chrono::nanoseconds(delay));
            if (slept) {
                auto self = weakSelf.lock();
                if (self && self->runtimeTaskGeneration_ == generation &&
                    !self->pretypingAcquisitionSkipReason(refresh->targetBundleId(), refresh->targetProcessIdentifier())) {
                    co_await self->runtimeEventHandler_->refreshSurfaceProof(*refresh);
                }
            }
        }
        if (auto self = weakSelf.lock()) {
            if (self->pendingFocusBoundaryReset_ && self->pendingFocusBoundaryReset_->runtimeTaskGeneration == generation) {
                self->pendingFocusBoundaryReset_.reset();
            }
        }
    });
    return pending;
}

void InputController::scheduleRuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason reason,
                                                         std::optional<std::string> targetBundleId,
                                                         std::optional<int32_t> targetProcessIdentifier,
                                                         bool preserveTabCaptureGate, bool allowsAdapterActivation,
                                                         bool isPretypingSurfaceAcquisition, uint64_t delayNanoseconds) {
    if (!preserveTabCaptureGate) tabCaptureGate_->clear();
    if (reason == RuntimeSurfaceProofRefreshReason::appSwitch) {
        pendingFocusBoundaryReset_.reset();
        focusBoundaryAllowsNextExplicitRefreshActivation_ = false;
        runtimeTaskGeneration_ = nextGeneration(runtimeTaskGeneration_);
    }
    const uint64_t generation = runtimeTaskGeneration_;
    std::optional<uint64_t> cancellationGeneration;
    if (isPretypingSurfaceAcquisition) {
        cancellationGeneration = LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration();
    }
    const TextMutationFences fences = fencesOf(targetProcessIdentifier);

    Task<void>::start([weakSelf = weak_from_this(), generation, reason, targetBundleId = std::move(targetBundleId),
                       targetProcessIdentifier, allowsAdapterActivation, isPretypingSurfaceAcquisition,
                       delayNanoseconds, cancellationGeneration, fences]() -> Async<void> {
        if (weakSelf.expired()) co_return;
        if (delayNanoseconds > 0 && !co_await sleepFor(std::chrono::nanoseconds(delayNanoseconds))) co_return;
        auto self = weakSelf.lock();
        if (!self || self->runtimeTaskGeneration_ != generation) co_return;
        if (isPretypingSurfaceAcquisition &&
            self->pretypingAcquisitionSkipReason(targetBundleId, targetProcessIdentifier)) {
            co_return;
        }
        // After a delay the fences are read as they are now.
        const TextMutationFences current = delayNanoseconds > 0 ? fencesOf(targetProcessIdentifier) : fences;
        RuntimeSurfaceProofRefresh refresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), targetBundleId,
                                           targetProcessIdentifier, allowsAdapterActivation,
                                           isPretypingSurfaceAcquisition, cancellationGeneration, current.generation,
                                           current.resolution);
        co_await self->runtimeEventHandler_->refreshSurfaceProof(std::move(refresh));
    });
}

void InputController::scheduleGuardedPretypingSurfaceAcquisition(RuntimeSurfaceProofRefreshReason reason,
                                                                 const std::optional<std::string>& targetBundleId,
                                                                 std::optional<int32_t> targetProcessIdentifier,
                                                                 uint64_t delayNanoseconds) {
    if (pretypingAcquisitionSkipReason(targetBundleId, targetProcessIdentifier)) return;
    const auto front = currentFrontTarget();
    auto target = runtimeTargetIdentity(targetBundleId, targetProcessIdentifier, front.bundleId, front.processIdentifier);
    scheduleRuntimeSurfaceProofRefresh(reason, std::move(target.bundleId), target.processIdentifier, false, true, true,
                                       delayNanoseconds);
}

std::optional<std::string> InputController::pretypingAcquisitionSkipReason(
    const std::optional<std::string>& targetBundleId, std::optional<int32_t> targetProcessIdentifier) const {
    if (isInputSuspended()) return "inputSuspended";
    if (!frontmostSupportState_->supported() || !hasDedicatedRuntimeSupport(targetBundleId)) return "unsupportedApp";
    const auto front = currentFrontTarget();
    if (targetBundleId) {
        const std::string_view trimmed = text::trimmingWhiteSpaceAndNewlines(*targetBundleId);
        if (!trimmed.empty() && (!front.bundleId || *front.bundleId != trimmed)) return "staleTargetBundle";
    }
    if (targetProcessIdentifier) {
        auto frontApplication = desktop::Workspace::frontmostApplication();
        if (frontApplication && frontApplication->processIdentifier != *targetProcessIdentifier) {
            return "staleTargetProcess";
        }
    }
    return std::nullopt;
}

void InputController::scheduleCurrentTargetPretypingAcquisitionAfterRuntimeReset(const std::string& reason) {
    const auto first = currentFrontTarget();
    frontmostSupportState_->update(first.bundleId, hasDedicatedRuntimeSupport(first.bundleId));
    applyLiveInputState(reason);
    std::optional<RuntimeSurfaceProofRefresh> refresh;
    if (!pretypingAcquisitionSkipReason(first.bundleId, first.processIdentifier)) {
        const auto second = currentFrontTarget();
        const auto target =
            runtimeTargetIdentity(first.bundleId, first.processIdentifier, second.bundleId, second.processIdentifier);
        const auto fences = fencesOf(target.processIdentifier);
        refresh.emplace(RuntimeSurfaceProofRefreshReason::appSwitch, RuntimeSurfaceProofRefreshOrigin::independent(),
                        target.bundleId, target.processIdentifier, true, true,
                        LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(), fences.generation,
                        fences.resolution);
    }
    scheduleRuntimeActiveReset(reason + "PretypingSurfaceAcquisition", std::nullopt, std::move(refresh), 0);
}

void InputController::handleViewportChanged() {
    auto front = desktop::Workspace::frontmostApplication();
    auto bundleId = frontmostBundleIdProvider_();
    if (!frontmostSupportState_->supported() || isInputSuspended()) return;
    scheduleRuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::viewportChanged, std::move(bundleId),
                                       front ? std::optional(front->processIdentifier) : std::nullopt, false, false,
                                       false, 0);
}

}  // namespace corvaline
