// The ordered input queue: barriers, the capacity rule, the drain that turns the front of the
// queue into one unit of delivery work, delivery on the gate's serial queue, restoring failed
// work and the retry back-off.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <algorithm>

namespace corvaline {

bool RuntimeTabCaptureGate::hasUnpostedAcceptancePhysicalBarrier() const {
    return (capturedAcceptance_ && !capturedAcceptance_->isPosted()) || !capturedTabs_.empty() ||
           (bufferedTabs_.claimed && !bufferedTabs_.claimed->isPosted()) ||
           !bufferedTabs_.repeats.empty();
}

bool RuntimeTabCaptureGate::hasPhysicalInputBarrier() const {
    return hasUnpostedAcceptancePhysicalBarrier() || acceptanceInFlight_.isPosting() || !gestures_.intents.empty() ||
           orderedDelivery_.isInFlight() || orderedDelivery_.recoveryBlocked ||
           registration_.isResolvingBarrier() || acceptanceInFlight_.awaitsPasteboardLease();
}

bool RuntimeTabCaptureGate::hasOrderedInputBarrier() const {
    return capturedAcceptance_.has_value() || !capturedTabs_.empty() || bufferedTabs_.claimed.has_value() ||
           !bufferedTabs_.repeats.empty() || !gestures_.mutationIdentitiesInFlight.empty() ||
           hasPhysicalInputBarrier();
}

bool RuntimeTabCaptureGate::enforceOrderedInputCapacityLocked() {
    if (gestures_.intents.size() <= orderedInputCapacity || orderedDelivery_.recoveryBlocked ||
        registration_.isResolvingBarrier()) {
        return false;
    }
    auto revokeEveryCapture = [this](bool holdTabs) REQUIRES(lock_) {
        terminalizeKeyboardInputForBoundaryLocked();
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
        capturedTabs_.clear();
        capturedAcceptance_.reset();
        bufferedTabs_.dropRepeats();
        bufferedTabs_.canBufferRepeat = false;
        acceptanceWait_.set(holdTabs ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
        if (holdTabs) {
            bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
        } else {
            bufferedTabs_.passPlainTabs(HeldInput::drained);
        }
        registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::capacityExceeded);
    };
    if (visibleAcceptance_.isPhysicalSuggestionVisible) {
        revokeEveryCapture(true);
        return false;
    }
    if (hasUnpostedAcceptancePhysicalBarrier() || acceptanceInFlight_.awaitsPasteboardLease() || acceptanceInFlight_.isPosting() ||
        orderedDelivery_.isInFlight()) {
        return false;
    }
    revokeEveryCapture(false);
    return true;
}

RuntimeTabCaptureGate::OrderedDeliveryWork RuntimeTabCaptureGate::makeWorkLocked(
    RuntimeOrderedInputDelivery delivery, std::optional<RuntimeOrderedInputDelivery> fallback,
    std::optional<std::vector<bool>> flags, bool withAuthorization) const {
    return OrderedDeliveryWork{
        .delivery = std::move(delivery),
        .authorizationProvider = withAuthorization ? registration_.authorizationProvider() : nullptr,
        .handler = registration_.deliveryHandler(),
        .semanticGeneration = registration_.semanticGeneration(),
        .terminalFallback = std::move(fallback),
        .keyboardInvalidationFlags = std::move(flags)};
}

void RuntimeTabCaptureGate::drainOrderedInputIfReadyLocked() {
    if ((capturedAcceptance_ && !capturedAcceptance_->isPosted()) || !capturedTabs_.empty() ||
        (bufferedTabs_.claimed && !bufferedTabs_.claimed->isPosted()) ||
        !bufferedTabs_.repeats.empty() || !gestures_.mutationIdentitiesInFlight.empty() ||
        acceptanceInFlight_.awaitsPasteboardLease() || acceptanceInFlight_.isPosting() ||
        acceptanceWait_.holdsRevokedPlainTabs() || orderedDelivery_.isInFlight() ||
        orderedDelivery_.recoveryBlocked ||
        registration_.isResolvingBarrier() || !registration_.hasDeliveryHandler()) {
        return;
    }

    while (!gestures_.intents.empty()) {
        const auto& front = gestures_.intents.front();
        if (front.pointer()) {
            drainPointerAtFrontLocked();
            break;
        }
        const OrderedKeyboardIntent intent = *front.keyboard();
        if (intent.purpose == OrderedKeyboardIntentPurpose::pendingAutocomplete) break;
        if (intent.purpose == OrderedKeyboardIntentPurpose::queuedAutocompleteTab) {
            if (drainQueuedAutocompleteTabLocked(intent) == DrainStep::stop) break;
            continue;
        }
        drainHostReplayRunLocked();
        break;
    }

    if (gestures_.intents.empty()) {
        bufferedTabs_.noteHeldInput(HeldInput::drained);
        if (visibleAcceptance_.capture || !acceptanceWait_.isAwaited()) {
            bufferedTabs_.stopSwallowing();
        }
    }
}

void RuntimeTabCaptureGate::drainPointerAtFrontLocked() {
    const PointerEventReplay pointer = *gestures_.intents.front().pointer();
    auto delivery = RuntimeOrderedInputDelivery::replayPointer(pointer);
    gestures_.intents.erase(gestures_.intents.begin());
    const bool drawn = visibleAcceptance_.isPhysicalSuggestionVisible;
    advanceAcceptanceEpochLocked();
    visibleAcceptance_.dropCaptures();
    acceptanceWait_.set(drawn ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
    bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
    bufferedTabs_.canBufferRepeat = false;
    auto fallback = delivery;
    orderedDelivery_.pendingWork.push_back(makeWorkLocked(std::move(delivery), std::move(fallback), std::nullopt, true));
}

RuntimeTabCaptureGate::DrainStep RuntimeTabCaptureGate::drainQueuedAutocompleteTabLocked(const OrderedKeyboardIntent& intent) {
    // Resolving rewrites the gesture's intents; one left without its gesture's entry is
    // rewritten here, so the drain always moves on.
    auto replayFrontForHost = [this](std::optional<bool> emits) REQUIRES(lock_) {
        auto& head = *gestures_.intents.front().keyboard();
        resolveGestureForHostReplayLocked(head.gestureID, emits);
        auto& resolved = *gestures_.intents.front().keyboard();
        if (resolved.purpose == OrderedKeyboardIntentPurpose::queuedAutocompleteTab) {
            resolved.purpose = OrderedKeyboardIntentPurpose::hostReplay;
            if (emits == false) resolved.delivery.semanticKeyDownToEmit.reset();
        }
    };
    if (!intent.delivery.semanticKeyDownToEmit) {
        replayFrontForHost(false);
        return DrainStep::moveOn;
    }
    const KeystrokeEvent& keyDown = *intent.delivery.semanticKeyDownToEmit;
    if (visibleAcceptance_.capture &&
        visibleAcceptance_.capture->dispatchReadiness == SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof) {
        const auto capture = *visibleAcceptance_.capture;
        if (!deferQueuedAutocompleteTabUntilAcceptedDraftProofLocked(intent, keyDown, capture)) {
            registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::replayUnavailable);
        }
        return DrainStep::stop;
    }
    if (visibleAcceptance_.capture) {
        const auto capture = *visibleAcceptance_.capture;
        markGesturePendingAfterSemanticEmissionLocked(intent.gestureID);
        visibleAcceptance_.capture.reset();
        captureOnlyTabLocked(intent.gestureID, keyDown, capture.token);
        bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
        bufferedTabs_.canBufferRepeat = false;
        orderedDelivery_.pendingWork.push_back(
            makeWorkLocked(RuntimeOrderedInputDelivery::emitCapturedTab(keyDown), std::nullopt, std::nullopt, false));
        return DrainStep::stop;
    }
    if (acceptanceWait_.isAwaited() || capturedAcceptance_.has_value() || bufferedTabs_.claimed) return DrainStep::stop;
    replayFrontForHost(std::nullopt);
    return DrainStep::moveOn;
}

void RuntimeTabCaptureGate::drainHostReplayRunLocked() {
    size_t runLength = 0;
    bool invalidating = false;
    for (const auto& candidate : gestures_.intents) {
        auto keyboard = candidate.keyboard();
        if (!keyboard || keyboard->purpose != OrderedKeyboardIntentPurpose::hostReplay) break;
        invalidating = invalidating || keyboard->invalidatesPhysicalSuggestion;
        ++runLength;
    }
    if (invalidating && visibleAcceptance_.isPhysicalSuggestionVisible) {
        terminalizeKeyboardInputForBoundaryLocked();
        terminalizePostedAcceptanceForPhysicalInputLocked();
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
        bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
        acceptanceWait_.set(AcceptanceWait::awaitedHoldingRevokedTabs);
        bufferedTabs_.canBufferRepeat = false;
        if (visibleAcceptance_.physicalDisplayPublisherID) {
            registration_.requestPhysicalSuggestionClear(*visibleAcceptance_.physicalDisplayPublisherID);
        } else {
            registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::physicalSuggestionOwnerUnavailable);
        }
        return;
    }

    std::vector<KeyboardEventReplayDelivery> deliveries;
    std::vector<bool> flags;
    deliveries.reserve(runLength);
    flags.reserve(runLength);
    for (size_t index = 0; index < runLength; ++index) {
        auto keyboard = gestures_.intents[index].keyboard();
        deliveries.push_back(std::move(keyboard->delivery));
        flags.push_back(keyboard->invalidatesPhysicalSuggestion);
    }
    gestures_.intents.erase(gestures_.intents.begin(),
                            gestures_.intents.begin() + static_cast<std::ptrdiff_t>(runLength));
    const bool carriesKeyDown = std::any_of(deliveries.begin(), deliveries.end(),
                                            [](const auto& delivery) { return delivery.semanticKeyDownToEmit.has_value(); });
    if (invalidating) {
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
        if (carriesKeyDown) {
            acceptanceWait_.await();
        } else {
            acceptanceWait_.stopAwaiting();
        }
        bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
        bufferedTabs_.canBufferRepeat = false;
    }
    gestures_.mutationIdentitiesInFlight.clear();
    for (const auto& delivery : deliveries) {
        if (delivery.semanticKeyDownToEmit) {
            gestures_.mutationIdentitiesInFlight.push_back(OrderedMutationIdentity::of(*delivery.semanticKeyDownToEmit));
        }
    }
    gestures_.prefixPreservingIdentitiesInFlight.clear();
    auto delivery = RuntimeOrderedInputDelivery::replayKeyboard(std::move(deliveries));
    auto fallback = delivery.withoutSemanticKeyDowns();
    orderedDelivery_.pendingWork.push_back(makeWorkLocked(std::move(delivery), std::move(fallback), std::move(flags), true));
}

void RuntimeTabCaptureGate::submitToDeliveryQueue(std::function<void(RuntimeTabCaptureGate&)> block,
                                                  std::optional<std::chrono::nanoseconds> delay) {
    auto job = [weak = weak_from_this(), block = std::move(block)] {
        if (auto gate = weak.lock()) block(*gate);
    };
    if (delay) {
        orderedDeliveryQueue_->asyncAfter(*delay, std::move(job));
    } else {
        orderedDeliveryQueue_->async(std::move(job));
    }
}

RuntimeTabCaptureGate::PendingDelivery RuntimeTabCaptureGate::takePendingDeliveryLocked() {
    enforceHeldInputBoundsLocked();
    PendingDelivery pending;
    // Taken before the ordered queue's work, which is newer; a delivery list of the ordered queue
    // still on its way is older than the hand-back.
    pending.handBack =
        heldInputHandBack_.takeForDelivery(!orderedDelivery_.isInFlight() && registration_.hasDeliveryHandler());
    auto& work = pending.work;
    auto& resolution = pending.resolution;
    auto& barrierHandler = pending.barrierHandler;
    if (!orderedDelivery_.isInFlight() && !registration_.hasResolutionUnderWay()) {
        if (!registration_.hasPendingRequest()) {
            work = std::move(orderedDelivery_.pendingWork);
            orderedDelivery_.pendingWork.clear();
            if (!work.empty()) {
                const bool invalidates = std::any_of(work.begin(), work.end(), [](const auto& item) {
                    if (item.delivery.template is<RuntimeOrderedInputDelivery::ReplayPointer>()) return true;
                    auto keyboard = item.delivery.template as<RuntimeOrderedInputDelivery::ReplayKeyboard>();
                    if (!keyboard) return false;
                    const auto& flags = item.keyboardInvalidationFlags;
                    return !flags || flags->size() != keyboard->deliveries.size() ||
                           std::find(flags->begin(), flags->end(), true) != flags->end();
                });
                orderedDelivery_.flight = invalidates ? OrderedDeliveryFlight::invalidatingPhysicalSuggestion
                                                      : OrderedDeliveryFlight::inFlight;
            }
        } else if (auto dispatch = registration_.dispatchPendingRequest()) {
            if (heldInputFailOpen_ && !heldInputFailOpen_->resetIdentifier) {
                heldInputFailOpen_->resetIdentifier = dispatch->resolution.identifier;
            }
            resolution = std::move(dispatch->resolution);
            barrierHandler = std::move(dispatch->handler);
        }
    }
    return pending;
}

void RuntimeTabCaptureGate::submitPendingDelivery(PendingDelivery pending) {
    if (!pending.handBack.empty()) {
        submitToDeliveryQueue([handBack = std::move(pending.handBack)](RuntimeTabCaptureGate& gate) mutable {
            gate.performHeldInputHandBack(std::move(handBack));
        });
    }
    if (!pending.work.empty()) {
        submitToDeliveryQueue([work = std::move(pending.work)](RuntimeTabCaptureGate& gate) mutable {
            gate.performOrderedDelivery(std::move(work));
        });
    }
    if (pending.resolution) {
        submitToDeliveryQueue([handler = std::move(pending.barrierHandler),
                               resolution = *pending.resolution](RuntimeTabCaptureGate&) {
            (*handler)(resolution);
        });
    }
}

void RuntimeTabCaptureGate::performOrderedDelivery(std::vector<OrderedDeliveryWork> work) {
    for (size_t index = 0; index < work.size(); ++index) {
        auto& item = work[index];
        std::shared_ptr<EventPostReplayAuthorization> authorization;
        if (item.authorizationProvider && *item.authorizationProvider) authorization = (*item.authorizationProvider)();

        GateLock lock(*this);
        const RuntimeOrderedInputDelivery* delivery = &item.delivery;
        if (item.semanticGeneration != registration_.semanticGeneration()) {
            gestures_.forgetInvalidatedIdentitiesOf(item.delivery);
            if (!item.terminalFallback) {
                continue;
            }
            delivery = &*item.terminalFallback;
        }
        bool delivered = false;
        if (item.handler && *item.handler) {
            CallOutScope callOut(this);
            delivered = (*item.handler)(*delivery, authorization);
        }
        if (delivered) {
            heldInputStallWatch_.noteProgress();
            continue;
        }

        orderedDelivery_.flight = OrderedDeliveryFlight::idle;
        if (heldInputFailOpen_.has_value() || heldInputHandBack_.isPending()) {
            // Failing open hands held input back: what this list could not replay joins the
            // front of the hand-back, as plain replay.
            std::vector<RuntimeOrderedInputDelivery> undelivered{*delivery};
            gestures_.forgetInvalidatedIdentitiesOf(item.delivery);
            for (size_t later = index + 1; later < work.size(); ++later) {
                const auto& next = work[later];
                gestures_.forgetInvalidatedIdentitiesOf(next.delivery);
                undelivered.push_back(next.semanticGeneration == registration_.semanticGeneration() || !next.terminalFallback
                                          ? next.delivery
                                          : *next.terminalFallback);
            }
            heldInputHandBack_.putBackUndelivered(undelivered, Clock::uptimeNanoseconds());
            lock.deliverPendingOnRelease();
            return;
        }
        std::vector<OrderedDeliveryWork> failed;
        auto attempted = *delivery;
        auto attemptedFallback = attempted.withoutSemanticKeyDowns();
        failed.push_back(OrderedDeliveryWork{.delivery = std::move(attempted),
                                             .authorizationProvider = item.authorizationProvider,
                                             .handler = item.handler,
                                             .semanticGeneration = registration_.semanticGeneration(),
                                             .terminalFallback = std::move(attemptedFallback),
                                             .keyboardInvalidationFlags = item.keyboardInvalidationFlags});
        for (size_t later = index + 1; later < work.size(); ++later) {
            auto& next = work[later];
            std::optional<RuntimeOrderedInputDelivery> replacement;
            if (next.semanticGeneration != registration_.semanticGeneration()) {
                gestures_.forgetInvalidatedIdentitiesOf(next.delivery);
                replacement = next.terminalFallback;
            } else {
                replacement = next.delivery;
            }
            if (!replacement) continue;
            auto fallback = replacement->withoutSemanticKeyDowns();
            failed.push_back(OrderedDeliveryWork{.delivery = std::move(*replacement),
                                                 .authorizationProvider = next.authorizationProvider,
                                                 .handler = next.handler,
                                                 .semanticGeneration = registration_.semanticGeneration(),
                                                 .terminalFallback = std::move(fallback),
                                                 .keyboardInvalidationFlags = next.keyboardInvalidationFlags});
        }
        const size_t queued = restoreFailedDeliveryWorkLocked(std::move(failed));
        if (queued > 0) {
            ++orderedDelivery_.consecutiveFailureCount;
            orderedDelivery_.recoveryBlocked = true;
            if (orderedDelivery_.consecutiveFailureCount == 1) {
                registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::deliveryFailed);
            } else {
                scheduleOrderedDeliveryRetryLocked();
            }
        } else {
            registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::deliveryFailed);
        }
        lock.deliverPendingOnRelease();
        return;
    }

    GateLock lock(*this);
    orderedDelivery_.flight = OrderedDeliveryFlight::idle;
    orderedDelivery_.consecutiveFailureCount = 0;
    orderedDelivery_.recoveryBlocked = false;
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

size_t RuntimeTabCaptureGate::restoreFailedDeliveryWorkLocked(std::vector<OrderedDeliveryWork> failed) {
    std::vector<OrderedInputIntent> restored;
    for (auto& item : failed) {
        if (auto keyboard = item.delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
            for (size_t index = 0; index < keyboard->deliveries.size(); ++index) {
                const auto& entry = keyboard->deliveries[index];
                bool invalidates = true;
                if (item.keyboardInvalidationFlags && index < item.keyboardInvalidationFlags->size()) {
                    invalidates = (*item.keyboardInvalidationFlags)[index];
                } else if (entry.semanticKeyDownToEmit) {
                    invalidates = invalidatesDrawnSuggestion(*entry.semanticKeyDownToEmit);
                }
                if (entry.semanticKeyDownToEmit) {
                    const auto identity = OrderedMutationIdentity::of(*entry.semanticKeyDownToEmit);
                    auto inFlight = std::find(gestures_.mutationIdentitiesInFlight.begin(),
                                              gestures_.mutationIdentitiesInFlight.end(), identity);
                    if (inFlight != gestures_.mutationIdentitiesInFlight.end()) {
                        gestures_.mutationIdentitiesInFlight.erase(inFlight);
                        gestures_.prefixPreservingIdentitiesInFlight.erase(identity);
                    }
                }
                restored.push_back(OrderedInputIntent{OrderedKeyboardIntent{.gestureID = entry.replay.gestureID,
                                                                            .delivery = entry,
                                                                            .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                                                                            .invalidatesPhysicalSuggestion = invalidates}});
            }
        } else if (auto pointer = item.delivery.as<RuntimeOrderedInputDelivery::ReplayPointer>()) {
            restored.push_back(OrderedInputIntent{pointer->replay});
        } else if (auto tab = item.delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()) {
            // A captured Tab that could not be emitted is given up, never replayed to the app.
            const KeystrokeEvent& keyDown = tab->keyDown;
            gestures_.semanticIdentitiesAwaitingProcessing.erase(OrderedMutationIdentity::of(keyDown));
            auto match = std::find_if(capturedTabs_.begin(), capturedTabs_.end(), [&](const CapturedTab& captured) {
                return captured.eventTargetProcessIdentifier == keyDown.targetProcessIdentifier &&
                       captured.keyCode == keyDown.keyCode && captured.timestamp == keyDown.timestamp &&
                       captured.sourceTimestampUptimeNanoseconds == keyDown.sourceTimestampUptimeNanoseconds;
            });
            if (match != capturedTabs_.end()) {
                const KeyboardGestureID gestureID = match->gestureID;
                std::erase_if(capturedTabs_, [&](const CapturedTab& captured) { return captured.gestureID == gestureID; });
                resolveGestureAsAcceptedLocked(gestureID);
            }
        }
    }
    gestures_.intents.insert(gestures_.intents.begin(), std::make_move_iterator(restored.begin()),
                             std::make_move_iterator(restored.end()));
    return gestures_.intents.size();
}

void RuntimeTabCaptureGate::scheduleOrderedDeliveryRetryLocked() {
    if (orderedDelivery_.retryScheduled) return;
    orderedDelivery_.retryScheduled = true;
    submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.retryRetainedOrderedInput(); },
                          orderedDeliveryRetryDelay(orderedDelivery_.consecutiveFailureCount));
}

void RuntimeTabCaptureGate::retryRetainedOrderedInput() {
    GateLock lock(*this);
    orderedDelivery_.retryScheduled = false;
    if (!orderedDelivery_.recoveryBlocked || orderedDelivery_.isInFlight()) {
        return;
    }
    if (registration_.isResolvingBarrier()) {
        scheduleOrderedDeliveryRetryLocked();
        return;
    }
    orderedDelivery_.recoveryBlocked = false;
    drainOrderedInputIfReadyLocked();
    if (orderedDelivery_.pendingWork.empty() && !gestures_.intents.empty()) {
        orderedDelivery_.recoveryBlocked = true;
        ++orderedDelivery_.consecutiveFailureCount;
        scheduleOrderedDeliveryRetryLocked();
    }
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::resumeOrderedInput(uint64_t afterBarrierResolution) {
    GateLock lock(*this);
    if (!registration_.finishResolution(afterBarrierResolution)) {
        return;
    }
    heldInputStallWatch_.noteProgress();
    if (heldInputFailOpen_ && heldInputFailOpen_->resetIdentifier == afterBarrierResolution) heldInputFailOpen_.reset();
    if (orderedDelivery_.recoveryBlocked) {
        scheduleOrderedDeliveryRetryLocked();
    } else {
        drainOrderedInputIfReadyLocked();
    }
    lock.deliverPendingOnRelease();
}

bool RuntimeTabCaptureGate::finishOrderedTextMutation(const KeystrokeEvent& event) {
    GateLock lock(*this);
    const auto identity = OrderedMutationIdentity::of(event);
    const bool wasPrefixPreserving = gestures_.prefixPreservingIdentitiesInFlight.contains(identity);
    gestures_.semanticIdentitiesAwaitingProcessing.erase(identity);
    gestures_.invalidatedIdentities.erase(identity);
    gestures_.prefixPreservingIdentitiesInFlight.erase(identity);
    auto found = std::find(gestures_.mutationIdentitiesInFlight.begin(), gestures_.mutationIdentitiesInFlight.end(), identity);
    if (found == gestures_.mutationIdentitiesInFlight.end()) {
        lock.deliverPendingOnRelease();
        return false;
    }
    gestures_.mutationIdentitiesInFlight.erase(found);
    const bool noneInFlight = gestures_.mutationIdentitiesInFlight.empty();
    if (noneInFlight && !capturedAcceptance_.has_value() && capturedTabs_.empty() && !bufferedTabs_.claimed &&
        bufferedTabs_.repeats.empty()) {
        visibleAcceptance_.capture = std::move(visibleAcceptance_.deferredCapture);
        visibleAcceptance_.deferredCapture.reset();
    }
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return noneInFlight && wasPrefixPreserving;
}

bool RuntimeTabCaptureGate::hasOrderedTextMutationInFlight() {
    GateLock lock(*this);
    const bool inFlight = !gestures_.mutationIdentitiesInFlight.empty();
    return inFlight;
}

RuntimeInputCaptureLease RuntimeTabCaptureGate::setOrderedInputDeliveryHandler(
    ReplayAuthorizationProvider authorizationProvider, OrderedInputDeliveryHandler handler,
    BarrierResolutionHandler onBarrierResolution) {
    GateLock lock(*this);
    if (handler) heldInputFailOpen_.reset();
    const RuntimeInputCaptureLease lease =
        registration_.registerHandlers(std::move(authorizationProvider), std::move(handler), std::move(onBarrierResolution));
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return lease;
}

}  // namespace corvaline
