#pragma once

// The one thread-safe arbiter of the Tab key and of the order of physical input while a
// suggestion is visible or being accepted.
//
// The event-tap thread asks it, for every key and pointer event, whether the event passes to
// the app or is consumed: as the Tab that accepts the visible suggestion, or held behind input
// that must finish first. Held input waits in arrival order and is given back, one unit at a
// time, on the gate's serial queue "com.corvaline.ordered-input-delivery" through the delivery
// handler the input gateway registers. Nothing is ever delivered on the calling thread.
//
// Locking: `lock_` guards `state_`, the gate's parts (RuntimeTabCaptureGateState.h), each of
// which keeps its own rules; the gate keeps the lock and the order in which its operations call
// them. Only code that holds `lock_` reaches `state_`, and nothing reached through it takes
// `lock_`. The pasteboard lease table has its own lock, taken alone or inside `lock_`, never the
// other way round. Both are plain, non-recursive mutexes, taken only by guard objects, and the
// annotations (GUARDED_BY, REQUIRES) let clang check every access. Every public operation that
// may change held input holds `lock_` through a lock guard that delivers pending work on release
// (RuntimeTabCaptureGateLock.h): it releases the lock before it hands anything to the delivery
// queue.
//
// The delivery handler, the display mutation of a commit and the invalidation tokens fired by
// an epoch advance run with `lock_` held and must not call back into the gate; debug builds
// assert it. The replay-authorization provider and the barrier-resolution handler run without
// it.
//
// Held input is bounded whatever blocks it: at `maximumHeldIntents` held intents, or after
// `stallTimeout` without progress while input waits behind a barrier, blocked recovery or a
// pasteboard lease, the gate fails open and hands held input back to the app, in the order
// typed and ahead of anything typed later (see RuntimeTabCaptureGate+HeldInputBounds.cpp).

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateState.h"
#include "InputEvents/Models/EventDispositions.h"
#include "InputEvents/Models/KeyboardEventReplay.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionPhysicalDisplayClaim.h"
#include "SuggestionHandoff/SuggestionPhysicalDisplayCommitOutcome.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

namespace tabcapture {
class GateLock;
}

class RuntimeTabCaptureGate final : public std::enable_shared_from_this<RuntimeTabCaptureGate> {
public:
    using ReplayAuthorizationProvider = tabcapture::ReplayAuthorizationProvider;
    using OrderedInputDeliveryHandler = tabcapture::OrderedInputDeliveryHandler;
    using BarrierResolutionHandler = tabcapture::BarrierResolutionHandler;
    using HeldInputBounds = tabcapture::HeldInputBounds;

    struct AcceptanceEpochCurrentnessRegistration {
        uint64_t identifier = 0;
        bool operator==(const AcceptanceEpochCurrentnessRegistration&) const = default;
    };

    static constexpr std::string_view orderedDeliveryQueueLabel = "com.corvaline.ordered-input-delivery";
    // The 9th held intent triggers the capacity rule.
    static constexpr size_t orderedInputCapacity = 8;

    // Made while a TestExecutor is installed, the delivery queue runs on its virtual time.
    static std::shared_ptr<RuntimeTabCaptureGate> make(HeldInputBounds bounds = {});

    // --- Event-tap thread: dispositions (RuntimeTabCaptureGate+Dispositions.cpp) ---
    // Present when the event belongs to a gesture the gate already consumed, or must follow held
    // input the gate is handing back after failing open. Asked first for every keyboard event.
    std::optional<KeystrokeEventDisposition> dispositionForConsumedGestureContinuation(
        const KeyboardEventCapture& capture);
    // Each hold answers true when the event was held (consume it without emitting). A clipboard
    // command that cannot be held while the pasteboard is lent is dropped, and answers true too.
    bool holdRawKeyboardEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                        RuntimeInputCaptureLease captureLease);
    bool holdClipboardCommandDuringProtectedPasteboardLease(const KeyboardEventCapture& capture,
                                                            RuntimeInputCaptureLease captureLease);
    bool holdPhysicalEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                     RuntimeInputCaptureLease captureLease);
    bool holdNonTabEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                   RuntimeInputCaptureLease captureLease);
    bool beginTextMutation(const KeyboardEventCapture& capture, RuntimeInputCaptureLease captureLease);
    // The Tab decision.
    KeystrokeEventDisposition disposition(const KeyboardEventCapture& capture, RuntimeInputCaptureLease captureLease);
    PointerEventDisposition pointerEventDisposition(const PointerEventReplay& replay,
                                                    RuntimeInputCaptureLease captureLease);

    // --- Main thread: queries (RuntimeTabCaptureGate+Dispositions.cpp) ---
    bool hasCapturedTab(const KeystrokeEvent& event);
    bool hasCapturedOrBufferedTab();
    bool hasVisibleAcceptance(std::optional<int32_t> processIdentifier);
    // Forgets the key's invalidation; false when it was invalidated and must be skipped.
    bool shouldProcessSemanticEvent(const KeystrokeEvent& event);
    void noteDeferredFrontmostMismatch();

    // --- Ordered input (RuntimeTabCaptureGate+OrderedDelivery.cpp) ---
    // Any of the three may be absent. Registering a delivery handler issues a new lease.
    RuntimeInputCaptureLease setOrderedInputDeliveryHandler(ReplayAuthorizationProvider authorizationProvider,
                                                            OrderedInputDeliveryHandler handler,
                                                            BarrierResolutionHandler onBarrierResolution);
    void resumeOrderedInput(uint64_t afterBarrierResolution);
    // The main thread finished processing this key.
    bool finishOrderedTextMutation(const KeystrokeEvent& event);
    bool hasOrderedTextMutationInFlight();

    // --- Terminalization and clearing (RuntimeTabCaptureGate+Boundaries.cpp) ---
    void terminalizeSemanticInputForPipelineStop();
    void clear();

    // --- Main thread: publisher, target, visible acceptance, display commits
    //     (RuntimeTabCaptureGate+VisibleAcceptance.cpp) ---
    //
    // The publishing operations take the publisher they publish for: given one, each checks that
    // it is the active publisher under the same lock acquisition that acts, and answers false,
    // changing nothing, when it is not. The live wiring always gives it, so that a publisher
    // replaced between a check and a call can never publish.
    void activatePublisher(std::optional<std::string> publisherID);
    bool isPublisherActive(const std::string& publisherID);
    bool updateTarget(std::optional<int32_t> processIdentifier, const std::string& publisherID);
    bool clearVisibleAcceptance(std::optional<RuntimeInputCaptureLease> captureLease,
                                std::optional<std::string> publisherID);
    bool setVisibleAcceptanceAvailable(std::optional<SuggestionAcceptanceCaptureContract> capture,
                                       std::optional<std::string> diagnosticAppBundleId,
                                       std::optional<std::string_view> publisherID = std::nullopt);
    SuggestionPhysicalDisplayClaim capturePhysicalDisplayClaim();
    SuggestionPhysicalDisplayCommitOutcome commitPhysicalDisplayChange(
        const SuggestionPhysicalDisplayClaim& claim, std::optional<SuggestionAcceptanceCaptureContract> nextVisibleCapture,
        const std::string& publisherID, std::optional<std::string> diagnosticAppBundleId,
        const std::function<SuggestionPhysicalDisplayMutationOutcome()>& mutation);
    bool settleExactPhysicalAcceptance(const SuggestionAcceptanceCaptureContract& capture,
                                       std::optional<std::string> diagnosticAppBundleId,
                                       std::optional<std::string_view> publisherID = std::nullopt);
    // Whether commitPhysicalDisplayChange would answer rejectedClaim for the publisher now,
    // whatever the claim and the change: it is the active publisher and text mutations are in
    // flight. Mutations end on the main thread, so a main-thread caller that asks before it reads
    // for a draw meets the same answer at its commit, unless held input is handed back meanwhile.
    bool refusesEveryPhysicalDisplayChange(const std::string& publisherID);
    bool requiresPhysicalDisplayDeferral();
    bool hasExactPhysicalAcceptanceOwner(const SuggestionAcceptanceToken& token,
                                         std::optional<std::string_view> publisherID = std::nullopt);
    bool isAcceptanceEpochCurrent(uint64_t epoch);
    std::optional<AcceptanceEpochCurrentnessRegistration> registerAcceptanceEpochCurrentnessInvalidation(
        uint64_t expectedEpoch, std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation> invalidation);
    // Removes the registration without firing its token.
    void releaseAcceptanceEpochCurrentnessRegistration(AcceptanceEpochCurrentnessRegistration registration);

    // --- Main thread: captured Tab acceptance (RuntimeTabCaptureGate+CapturedTabAcceptance.cpp) ---
    std::optional<RuntimeCapturedTabRoute> capturedTabRoute(const KeystrokeEvent& event);
    std::optional<int32_t> capturedTabTargetProcessIdentifier(const KeystrokeEvent& event);
    std::optional<RuntimeCapturedTabAcceptance> takeCapturedTabAcceptance(const KeystrokeEvent& event,
                                                                          const std::string& publisherID);
    // Runs `post` without the lock, and only while the epoch and the target are still those the
    // acceptance was made under; false without running it otherwise.
    bool postIfAcceptanceEpochCurrent(uint64_t expectedEpoch, int32_t expectedTargetProcessIdentifier,
                                      const std::function<std::optional<int32_t>()>& currentTargetProcessIdentifier,
                                      const std::function<bool()>& post);
    std::optional<int32_t> acceptanceProtectedTargetProcessIdentifier();
    bool finishCapturedTabAcceptance(uint64_t expectedEpoch, const SuggestionAcceptanceToken& acceptanceToken,
                                     const std::string& publisherID,
                                     std::optional<SuggestionAcceptanceToken> retainedToken);

    // --- Main thread: buffered plain-Tab repeats and swallowing (RuntimeTabCaptureGate+BufferedTabs.cpp) ---
    std::optional<RuntimeBufferedPlainTabRepeat> peekReadyBufferedPlainTabRepeat();
    std::optional<RuntimeBufferedPlainTabRepeat> claimReadyBufferedPlainTabRepeat();
    void finishClaimedBufferedPlainTabRepeat(uint64_t acceptanceEpoch, bool requeue,
                                             std::optional<SuggestionAcceptanceToken> retainedToken);
    void clearBufferedPlainTabRepeats();
    bool hasBufferedPlainTabRepeat();
    void allowBufferedPlainTabRepeatWhileSwallowing();
    // Publisher-checked when given a publisher, as above.
    bool swallowPlainTabsUntilCaptureStateChanges(std::optional<std::string_view> publisherID = std::nullopt);
    bool prepareReplacementAndSwallowPlainTabs(std::optional<std::string_view> publisherID = std::nullopt);
    bool revokeVisibleAcceptanceAndSwallowPlainTabs(std::optional<std::string_view> publisherID = std::nullopt);

    // --- Protected pasteboard lease (RuntimeTabCaptureGate+PasteboardLease.cpp) ---
    // Lends the pasteboard while the acceptance of `expectedEpoch` on that process is current and
    // no other lease is open. The lease finishes itself when its last copy is dropped unfinished;
    // the held-input watchdog revokes one that stays open without progress. Finishing an unknown
    // or already finished lease does nothing.
    std::optional<SuggestionProtectedPasteboardLease> beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(
        uint64_t expectedEpoch, int32_t expectedTargetProcessIdentifier,
        const std::function<std::optional<int32_t>()>& currentTargetProcessIdentifier);

private:
    friend class tabcapture::GateLock;

    explicit RuntimeTabCaptureGate(HeldInputBounds bounds);

    // The delivery queue's side (RuntimeTabCaptureGate+OrderedDelivery.cpp). Its blocks hold the
    // gate weakly.
    void submitToDeliveryQueue(std::function<void(RuntimeTabCaptureGate&)> block,
                               std::optional<std::chrono::nanoseconds> delay = std::nullopt);
    void submitPendingDelivery(tabcapture::PendingDelivery pending) EXCLUDES(lock_);
    void performOrderedDelivery(std::vector<tabcapture::OrderedDeliveryWork> work) EXCLUDES(lock_);
    void scheduleOrderedDeliveryRetry() REQUIRES(lock_);
    void retryRetainedOrderedInput() EXCLUDES(lock_);
    // Held-input bounds (RuntimeTabCaptureGate+HeldInputBounds.cpp).
    void runHeldInputWatchdog() EXCLUDES(lock_);
    void performHeldInputHandBack(std::vector<RuntimeOrderedInputDelivery> deliveries) EXCLUDES(lock_);
    void retryHeldInputHandBack() EXCLUDES(lock_);

    Mutex lock_;
    const std::unique_ptr<SerialQueue> orderedDeliveryQueue_;
    tabcapture::PasteboardLeaseTable pasteboardLeases_;
    tabcapture::GateState state_ GUARDED_BY(lock_);
};

}  // namespace corvaline
