// The session's delivered-drag captures and settlement: snapshots of delivered drags on the main
// thread, their captures off it, and the settlement that seals or clears after a release.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"

#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/Generation.h"

#include <utility>

namespace corvaline {

namespace {

using Outcome = CodexResponseSelectionCaptureAttemptOutcome;

// One capture handed to the capture worker. The awaiting task's cancellation resumes it at once
// (with nothing recorded by a capture that had not begun) and keeps a queued capture from starting.
class OffMainCapture final {
public:
    void install(Continuation<Outcome> continuation) {
        MutexLock lock(mutex_);
        continuation_ = std::move(continuation);
        if (cancelled_) continuation_->tryResume(Outcome::storeMissingGesture);
    }
    void cancel() {
        MutexLock lock(mutex_);
        cancelled_ = true;
        if (continuation_) continuation_->tryResume(Outcome::storeMissingGesture);
    }
    bool isCancelled() const {
        MutexLock lock(mutex_);
        return cancelled_;
    }
    void finish(Outcome outcome) {
        MutexLock lock(mutex_);
        if (continuation_) continuation_->tryResume(outcome);
    }

private:
    mutable Mutex mutex_;
    std::optional<Continuation<Outcome>> continuation_ GUARDED_BY(mutex_);
    bool cancelled_ GUARDED_BY(mutex_) = false;
};

Async<Outcome> runOffMain(std::function<Outcome()> work) {
    auto capture = std::make_shared<OffMainCapture>();
    auto begin = [&](Continuation<Outcome> continuation) {
        capture->install(std::move(continuation));
        if (capture->isCancelled()) return;
        CodexNativeMacInteractionSurfaceSession::captureWorkers()->submit([capture, work] {
            if (!capture->isCancelled()) capture->finish(work());
        });
    };
    auto wait = [&]() -> Async<Outcome> { co_return co_await withContinuation<Outcome>(begin); };
    auto onCancel = [capture] { capture->cancel(); };
    co_return co_await withTaskCancellationHandler(wait, onCancel);
}

// An awaited capture task, cancelled when the awaiting task is.
Async<Outcome> awaitCaptureTask(CodexResponseSelectionCaptureTask task) {
    auto wait = [&]() -> Async<Outcome> { co_return co_await task.value(); };
    auto onCancel = [task] { task.cancel(); };
    co_return co_await withTaskCancellationHandler(wait, onCancel);
}

}  // namespace

std::shared_ptr<WorkerPool> CodexNativeMacInteractionSurfaceSession::captureWorkers() {
    static auto* const workers =
        new std::shared_ptr<WorkerPool>(std::make_shared<WorkerPool>("com.corvaline.codex-selection-capture", 2));
    return *workers;
}

// --- Host-delivered drags ---

void CodexNativeMacInteractionSurfaceSession::captureHostDeliveredResponseSelectionDrag(
    const PointerEventObservation& observation) {
    const auto g = observation.gestureIdentifier;
    const auto p = observation.targetProcessIdentifier;
    if (observation.phase != PointerEventPhase::dragged || observation.button != PointerEventButton::primary ||
        observation.hasAnyModifier || !p || *p < 1 || g == 0) {
        return;
    }
    if (closedPhysicalPointerGestureIdentifiers_.count(g) != 0) {
        discardProvisionalDeliveredSelectionDragCaptures(g);
        return;
    }
    const bool classified = activePhysicalPointerGestureIdentifier_ == g && activeSelectionIdentifier_ &&
                            latestSelectionDragObservationSequence_ == observation.sequence;
    auto taken = takeProvisionalDeliveredSelectionDragCapture(observation);
    const auto snapshotNow = [&] {
        auto attempt =
            CodexResponseSelectionCaptureReader::deliveredDragSnapshotAttempt(rootProvider_(*p), *p, false);
        return ProvisionalDeliveredSelectionDragCapture{observation, attempt.outcome, std::move(attempt.snapshot)};
    };
    if (!classified) {
        storeProvisionalDeliveredSelectionDragCapture(taken ? std::move(*taken) : snapshotNow());
        return;
    }
    const auto sequence = observation.sequence;
    if ((pendingHostDeliveredSelectionDrag_ && pendingHostDeliveredSelectionDrag_->observation.sequence == sequence) ||
        inFlightSelectionDragObservationSequence_ == sequence ||
        completedSelectionDragCaptureObservationSequence_ == sequence) {
        return;
    }
    auto capture = taken ? std::move(*taken) : snapshotNow();
    pendingHostDeliveredSelectionDrag_ = PendingDeliveredSelectionDragCapture{
        .observation = observation,
        .selectionIdentifier = *activeSelectionIdentifier_,
        .snapshotAttemptOutcome = capture.snapshotAttemptOutcome,
        .snapshot = std::move(capture.snapshot),
    };
    if (!selectionDragCaptureTask_) {
        const auto generation = selectionDragCaptureGeneration_;
        selectionDragCaptureTask_ = CodexResponseSelectionCaptureTask::start(
            [weak = weak_from_this(), generation]() -> Async<Outcome> {
                co_return co_await runSelectionDragCapture(weak, generation);
            });
    }
}

std::optional<CodexNativeMacInteractionSurfaceSession::ProvisionalDeliveredSelectionDragCapture>
CodexNativeMacInteractionSurfaceSession::takeProvisionalDeliveredSelectionDragCapture(
    const PointerEventObservation& observation) {
    if (!observation.mouseEventNumber) return std::nullopt;
    const auto found = provisionalDeliveredSelectionDragCaptures_.find(*observation.mouseEventNumber);
    if (found == provisionalDeliveredSelectionDragCaptures_.end()) return std::nullopt;
    auto capture = std::move(found->second);
    provisionalDeliveredSelectionDragCaptures_.erase(found);
    const auto& earlier = capture.observation;
    if (earlier.sequence != observation.sequence || earlier.gestureIdentifier != observation.gestureIdentifier ||
        earlier.targetProcessIdentifier != observation.targetProcessIdentifier || !capture.snapshot) {
        return std::nullopt;
    }
    return capture;
}

void CodexNativeMacInteractionSurfaceSession::storeProvisionalDeliveredSelectionDragCapture(
    ProvisionalDeliveredSelectionDragCapture capture) {
    if (!capture.observation.mouseEventNumber) return;
    const auto number = *capture.observation.mouseEventNumber;
    provisionalDeliveredSelectionDragCaptures_.insert_or_assign(number, std::move(capture));
    auto& captures = provisionalDeliveredSelectionDragCaptures_;
    while (captures.size() > maxProvisionalCaptures) {
        auto oldest = captures.begin();
        for (auto entry = captures.begin(); entry != captures.end(); ++entry) {
            if (entry->second.observation.sequence < oldest->second.observation.sequence) oldest = entry;
        }
        captures.erase(oldest);
    }
}

void CodexNativeMacInteractionSurfaceSession::discardProvisionalDeliveredSelectionDragCaptures(
    uint64_t gestureIdentifier) {
    std::erase_if(provisionalDeliveredSelectionDragCaptures_, [&](const auto& entry) {
        return entry.second.observation.gestureIdentifier == gestureIdentifier;
    });
}

void CodexNativeMacInteractionSurfaceSession::cancelPendingSelectionDragCapture() {
    selectionDragCaptureGeneration_ = advancedGeneration(selectionDragCaptureGeneration_);
    if (selectionDragCaptureTask_) selectionDragCaptureTask_->cancel();
    selectionDragCaptureTask_.reset();
    pendingHostDeliveredSelectionDrag_.reset();
    inFlightSelectionDragObservationSequence_.reset();
    completedSelectionDragCaptureObservationSequence_.reset();
    completedSelectionDragCaptureOutcome_.reset();
}

Async<CodexResponseSelectionCaptureAttemptOutcome> CodexNativeMacInteractionSurfaceSession::runSelectionDragCapture(
    std::weak_ptr<Session> weak, uint64_t generation) {
    std::shared_ptr<CodexResponseSelectionCaptureStore> store;
    {
        const auto self = weak.lock();
        if (!self || self->selectionDragCaptureGeneration_ != generation) co_return Outcome::storeMissingGesture;
        store = self->responseSelectionStore_;
    }
    std::optional<uint64_t> lastSequence;
    std::optional<Outcome> lastOutcome;
    while (!isCurrentTaskCancelled()) {
        std::optional<PendingDeliveredSelectionDragCapture> pending;
        {
            const auto self = weak.lock();
            if (!self) co_return Outcome::storeMissingGesture;
            pending = std::move(self->pendingHostDeliveredSelectionDrag_);
            self->pendingHostDeliveredSelectionDrag_.reset();
            if (!pending) break;
            self->inFlightSelectionDragObservationSequence_ = pending->observation.sequence;
        }
        const auto sequence = pending->observation.sequence;
        Outcome outcome = pending->snapshotAttemptOutcome;
        if (pending->snapshot) {
            outcome = co_await captureDeliveredResponseSelectionOffMain(store, std::move(*pending->snapshot),
                                                                        pending->selectionIdentifier,
                                                                        pending->observation.gestureIdentifier,
                                                                        sequence);
        }
        lastSequence = sequence;
        lastOutcome = outcome;
        const auto self = weak.lock();
        if (!self || self->selectionDragCaptureGeneration_ != generation) co_return outcome;
        if (self->inFlightSelectionDragObservationSequence_ == sequence) {
            self->inFlightSelectionDragObservationSequence_.reset();
        }
    }
    const auto self = weak.lock();
    if (self && self->selectionDragCaptureGeneration_ == generation) {
        self->inFlightSelectionDragObservationSequence_.reset();
        self->completedSelectionDragCaptureObservationSequence_ = lastSequence;
        self->completedSelectionDragCaptureOutcome_ = lastOutcome.value_or(Outcome::storeMissingGesture);
        self->selectionDragCaptureTask_.reset();
    }
    co_return lastOutcome.value_or(Outcome::storeMissingGesture);
}

Async<CodexResponseSelectionCaptureAttemptOutcome>
CodexNativeMacInteractionSurfaceSession::captureDeliveredResponseSelectionOffMain(
    std::shared_ptr<CodexResponseSelectionCaptureStore> store, Snapshot snapshot, uint64_t selectionIdentifier,
    uint64_t physicalGestureIdentifier, uint64_t observationSequence) {
    auto work = [store, snapshot = std::move(snapshot), selectionIdentifier, physicalGestureIdentifier,
                 observationSequence] {
        const auto attempt = CodexResponseSelectionCaptureReader::captureAttempt(snapshot, false);
        if (!attempt.candidate) return attempt.outcome;
        return store->recordOutcome(*attempt.candidate, selectionIdentifier, physicalGestureIdentifier,
                                    observationSequence);
    };
    co_return co_await runOffMain(std::move(work));
}

Async<CodexResponseSelectionCaptureAttemptOutcome>
CodexNativeMacInteractionSurfaceSession::captureCurrentResponseSelectionOffMain(
    std::shared_ptr<CodexResponseSelectionCaptureStore> store, AXUIElement root, int32_t processIdentifier,
    uint64_t selectionIdentifier, uint64_t physicalGestureIdentifier, uint64_t observationSequence) {
    auto work = [store, root = std::move(root), processIdentifier, selectionIdentifier, physicalGestureIdentifier,
                 observationSequence] {
        return store->captureCurrentSelection(root, processIdentifier, selectionIdentifier, physicalGestureIdentifier,
                                              observationSequence);
    };
    co_return co_await runOffMain(std::move(work));
}

// --- Settlement ---

void CodexNativeMacInteractionSurfaceSession::invalidatePendingResponseSelectionSettlement(
    std::optional<uint64_t> preservingSettlingGestureIdentifier) {
    selectionSettlementGeneration_ = advancedGeneration(selectionSettlementGeneration_);
    if (selectionSettlementTask_) selectionSettlementTask_->cancel();
    selectionSettlementTask_.reset();
    if (!preservingSettlingGestureIdentifier ||
        settlingPhysicalPointerGestureIdentifier_ != preservingSettlingGestureIdentifier) {
        settlingPhysicalPointerGestureIdentifier_.reset();
    }
}

void CodexNativeMacInteractionSurfaceSession::cancelPendingResponseSelectionSettlement() {
    invalidatePendingResponseSelectionSettlement(std::nullopt);
}

void CodexNativeMacInteractionSurfaceSession::scheduleResponseSelectionSettlement(
    const CodexResponseSelectionGesture& gesture, uint64_t observationSequence, SettlementCompletion completion) {
    scheduleResponseSelectionSettlement(CodexResponseSelectionSettlementRequest{.gesture = gesture,
                                                                                .observationSequence =
                                                                                    observationSequence,
                                                                                .allowsPostReleaseCapture = true,
                                                                                .confirmsFinalDeliveredDrag = false},
                                        std::move(completion));
}

void CodexNativeMacInteractionSurfaceSession::scheduleResponseSelectionSettlement(
    CodexResponseSelectionSettlementRequest request, SettlementCompletion completion) {
    invalidatePendingResponseSelectionSettlement(request.gesture.physicalGestureIdentifier);
    const auto generation = selectionSettlementGeneration_;
    selectionSettlementTask_ = Task<void>::start([weak = weak_from_this(), generation, request = std::move(request),
                                                  completion = std::move(completion)]() -> Async<void> {
        if (!weak.lock()) co_return;
        co_await sleepFor(std::chrono::nanoseconds(0));  // one turn for the main thread's other work
        {
            const auto self = weak.lock();
            if (!self || self->selectionSettlementGeneration_ != generation) co_return;
        }
        const auto result = co_await performResponseSelectionSettlement(weak, generation, request);
        const auto self = weak.lock();
        if (!self || self->selectionSettlementGeneration_ != generation) co_return;
        self->selectionSettlementTask_.reset();
        if (self->settlingPhysicalPointerGestureIdentifier_ == request.gesture.physicalGestureIdentifier) {
            self->settlingPhysicalPointerGestureIdentifier_.reset();
        }
        const CodexResponseSelectionSettlementCompletion ended{.clearedResponseSelection = result.clearedOwnedCapture};
        if (completion) completion(ended);
    });
}

Async<CodexResponseSelectionSettlementResult> CodexNativeMacInteractionSurfaceSession::performResponseSelectionSettlement(
    std::weak_ptr<Session> weak, uint64_t settlementGeneration, CodexResponseSelectionSettlementRequest request) {
    const auto& gesture = request.gesture;
    const auto s = gesture.selectionIdentifier;
    const auto g = gesture.physicalGestureIdentifier;
    const auto p = gesture.processIdentifier;
    const auto L = request.observationSequence;
    const auto current = [&]() -> std::shared_ptr<Session> {
        auto self = weak.lock();
        if (!self || self->selectionSettlementGeneration_ != settlementGeneration) return nullptr;
        return self;
    };
    // A settlement that is no longer current stops where it is and changes nothing more.
    const CodexResponseSelectionSettlementResult interrupted{};

    std::shared_ptr<CodexResponseSelectionCaptureStore> store;
    {
        const auto self = current();
        if (!self) co_return interrupted;
        store = self->responseSelectionStore_;
    }
    auto outcome = request.completedDeliveredDragCaptureOutcome;
    if (request.deliveredDragCaptureTask) {
        outcome = co_await awaitCaptureTask(*request.deliveredDragCaptureTask);
        if (!current()) co_return interrupted;
    }
    if (request.confirmsFinalDeliveredDrag) store->confirmFinalDeliveredDrag(s, g, p, L);
    auto facts = store->settlementFacts(s, p, L);
    bool capturedAny = outcome == Outcome::captured || facts.hasCorroboratedWindow;
    int64_t attempts = 0;
    auto lastOutcome = outcome;

    if (request.allowsPostReleaseCapture && !facts.isStableSuccessfulProof && !isCurrentTaskCancelled()) {
        while (true) {
            std::optional<AXUIElement> root;
            {
                const auto self = current();
                if (!self) co_return interrupted;
                root = self->rootProvider_(p);
            }
            Outcome attempt = Outcome::invalidRootProcess;
            if (root) {
                attempt = co_await captureCurrentResponseSelectionOffMain(store, std::move(*root), p, s, g, L);
                if (!current()) co_return interrupted;
            }
            if (attempt == Outcome::captured) capturedAny = true;
            facts = store->settlementFacts(s, p, L);
            ++attempts;
            lastOutcome = attempt;
            if (facts.isStableSuccessfulProof || attempts >= maxPostReleaseCaptureAttempts ||
                isCurrentTaskCancelled()) {
                break;
            }
            if (!co_await sleepFor(captureRetryDelay)) break;
            if (!current()) co_return interrupted;
        }
    }

    facts = store->settlementFacts(s, p, L);
    if (facts.isStableSuccessfulProof && store->sealCompletedSelection(p)) {
        {
            const auto self = current();
            if (!self) co_return interrupted;
            self->stableSelectionFocusBoundary_ =
                StableSelectionFocusBoundary{.processIdentifier = p, .snapshot = gesture.focusBoundarySnapshot};
        }
        const auto proofAttempts = co_await acquireAnnotationActivationTargetProof(weak, settlementGeneration, s, p, L);
        const auto self = current();
        if (!self) co_return interrupted;
        co_return CodexResponseSelectionSettlementResult{
            .sealed = true,
            .capturedAny = capturedAny,
            .attempts = attempts,
            .facts = facts,
            .captureAttemptOutcome = lastOutcome,
            .activationTargetProofAvailable = self->activationTargetProofAvailable(s, p, L),
            .activationTargetProofAttempts = proofAttempts,
            .clearedOwnedCapture = false,
        };
    }
    const auto self = current();
    if (!self) co_return interrupted;
    const bool available = self->activationTargetProofAvailable(s, p, L);
    const bool cleared = store->clearIfOwned(s, p, g);
    if (cleared) {
        self->stableSelectionFocusBoundary_.reset();
        self->stableAnnotationActivationTarget_.reset();
    }
    co_return CodexResponseSelectionSettlementResult{
        .sealed = false,
        .capturedAny = capturedAny,
        .attempts = attempts,
        .facts = facts,
        .captureAttemptOutcome = lastOutcome,
        .activationTargetProofAvailable = available,
        .activationTargetProofAttempts = 0,
        .clearedOwnedCapture = cleared,
    };
}

bool CodexNativeMacInteractionSurfaceSession::activationTargetProofAvailable(uint64_t selectionIdentifier,
                                                                             int32_t processIdentifier,
                                                                             uint64_t observationSequence) const {
    const auto& target = stableAnnotationActivationTarget_;
    return target && target->selectionIdentifier == selectionIdentifier &&
           target->processIdentifier == processIdentifier &&
           target->selectionObservationSequence == observationSequence;
}

}  // namespace corvaline
