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
// Locking: `lock_` guards every field except the pasteboard lease table, which has its own
// lock, taken alone or inside `lock_`, never the other way round. Both are plain,
// non-recursive mutexes, taken only by guard objects, and the
// annotations (GUARDED_BY, REQUIRES) let clang check every access. Operations named ...Locked
// run with `lock_` held and never take it. Every public operation that may change held input
// holds `lock_` through a GateLock that delivers pending work on release: it releases the lock
// before it hands anything to the delivery queue.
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

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateAcceptanceEpoch.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateAcceptanceWait.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateBufferedTabs.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateDeliveryRegistration.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateGestureResolution.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHandBack.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateOrderedDelivery.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGatePasteboardLeases.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateVisibleAcceptance.h"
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
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvaline {

class RuntimeTabCaptureGate final : public std::enable_shared_from_this<RuntimeTabCaptureGate> {
public:
    using ReplayAuthorizationProvider = tabcapture::ReplayAuthorizationProvider;
    using OrderedInputDeliveryHandler = tabcapture::OrderedInputDeliveryHandler;
    using BarrierResolutionHandler = tabcapture::BarrierResolutionHandler;

    struct AcceptanceEpochCurrentnessRegistration {
        uint64_t identifier = 0;
        bool operator==(const AcceptanceEpochCurrentnessRegistration&) const = default;
    };

    // Our own limits on held input, beyond the 8-intent capacity rule that applies while
    // nothing else blocks.
    struct HeldInputBounds {
        size_t maximumHeldIntents = 256;
        std::chrono::nanoseconds stallTimeout = std::chrono::seconds(2);
    };

    static constexpr std::string_view orderedDeliveryQueueLabel = "com.corvaline.ordered-input-delivery";
    // The 9th held intent triggers the capacity rule.
    static constexpr size_t orderedInputCapacity = 8;

    // Made while a TestExecutor is installed, the delivery queue runs on its virtual time.
    static std::shared_ptr<RuntimeTabCaptureGate> make();
    static std::shared_ptr<RuntimeTabCaptureGate> make(HeldInputBounds bounds);
    ~RuntimeTabCaptureGate();
    RuntimeTabCaptureGate(const RuntimeTabCaptureGate&) = delete;
    RuntimeTabCaptureGate& operator=(const RuntimeTabCaptureGate&) = delete;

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

    // --- Terminalization and clearing (RuntimeTabCaptureGate+GestureResolution.cpp) ---
    void terminalizeSemanticInputForPipelineStop();
    void clear();

    // --- Main thread: publisher, target, visible acceptance, display commits
    //     (RuntimeTabCaptureGate+VisibleAcceptance.cpp) ---
    void activatePublisher(std::optional<std::string> publisherID);
    bool isPublisherActive(const std::string& publisherID);
    bool updateTarget(std::optional<int32_t> processIdentifier, const std::string& publisherID);
    bool clearVisibleAcceptance(std::optional<RuntimeInputCaptureLease> captureLease,
                                std::optional<std::string> publisherID);
    void setVisibleAcceptanceAvailable(std::optional<SuggestionAcceptanceCaptureContract> capture,
                                       std::optional<std::string> diagnosticAppBundleId);
    SuggestionPhysicalDisplayClaim capturePhysicalDisplayClaim();
    SuggestionPhysicalDisplayCommitOutcome commitPhysicalDisplayChange(
        const SuggestionPhysicalDisplayClaim& claim, std::optional<SuggestionAcceptanceCaptureContract> nextVisibleCapture,
        const std::string& publisherID, std::optional<std::string> diagnosticAppBundleId,
        const std::function<SuggestionPhysicalDisplayMutationOutcome()>& mutation);
    bool settleExactPhysicalAcceptance(const SuggestionAcceptanceCaptureContract& capture,
                                       std::optional<std::string> diagnosticAppBundleId);
    // Whether commitPhysicalDisplayChange would answer rejectedClaim for the publisher now,
    // whatever the claim and the change: it is the active publisher and text mutations are in
    // flight. Mutations end on the main thread, so a main-thread caller that asks before it reads
    // for a draw meets the same answer at its commit, unless held input is handed back meanwhile.
    bool refusesEveryPhysicalDisplayChange(const std::string& publisherID);
    bool requiresPhysicalDisplayDeferral();
    bool hasExactPhysicalAcceptanceOwner(const SuggestionAcceptanceToken& token);
    bool isAcceptanceEpochCurrent(uint64_t epoch);
    std::optional<AcceptanceEpochCurrentnessRegistration> registerAcceptanceEpochCurrentnessInvalidation(
        uint64_t expectedEpoch, std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation> invalidation);
    // Removes the registration without firing its token.
    void releaseAcceptanceEpochCurrentnessRegistration(AcceptanceEpochCurrentnessRegistration registration);

    // The same publishing operations for a named publisher: each checks that the publisher is
    // the active one under the same lock acquisition that acts, and answers false, changing
    // nothing, when it is not. The live wiring uses these, so that a publisher replaced between
    // a check and a call can never publish.
    bool setVisibleAcceptanceAvailable(std::optional<SuggestionAcceptanceCaptureContract> capture,
                                       std::optional<std::string> diagnosticAppBundleId, const std::string& publisherID);
    bool settleExactPhysicalAcceptance(const SuggestionAcceptanceCaptureContract& capture,
                                       std::optional<std::string> diagnosticAppBundleId, const std::string& publisherID);
    bool hasExactPhysicalAcceptanceOwner(const SuggestionAcceptanceToken& token, const std::string& publisherID);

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
    void swallowPlainTabsUntilCaptureStateChanges();
    void prepareReplacementAndSwallowPlainTabs();
    void revokeVisibleAcceptanceAndSwallowPlainTabs();
    // Publisher-checked forms, as above.
    bool swallowPlainTabsUntilCaptureStateChanges(const std::string& publisherID);
    bool prepareReplacementAndSwallowPlainTabs(const std::string& publisherID);
    bool revokeVisibleAcceptanceAndSwallowPlainTabs(const std::string& publisherID);

    // --- Protected pasteboard lease (RuntimeTabCaptureGate+PasteboardLease.cpp) ---
    // Lends the pasteboard while the acceptance of `expectedEpoch` on that process is current and
    // no other lease is open. The lease finishes itself when its last copy is dropped unfinished;
    // the held-input watchdog revokes one that stays open without progress.
    std::optional<SuggestionProtectedPasteboardLease> beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(
        uint64_t expectedEpoch, int32_t expectedTargetProcessIdentifier,
        const std::function<std::optional<int32_t>()>& currentTargetProcessIdentifier);
    // Unknown or already finished identifiers do nothing.
    void finishProtectedPasteboardLease(uint64_t leaseID);

private:
    using OrderedInputIntent = tabcapture::OrderedInputIntent;
    using OrderedKeyboardIntent = tabcapture::OrderedKeyboardIntent;
    using OrderedKeyboardIntentPurpose = tabcapture::OrderedKeyboardIntentPurpose;
    using ConsumedKeyboardGesture = tabcapture::ConsumedKeyboardGesture;
    using ConsumedKeyboardGestureMode = tabcapture::ConsumedKeyboardGestureMode;
    using OrderedMutationIdentity = tabcapture::OrderedMutationIdentity;
    using OrderedMutationIdentitySet =
        std::unordered_set<OrderedMutationIdentity, tabcapture::OrderedMutationIdentityHash>;
    using OrderedDeliveryWork = tabcapture::OrderedDeliveryWork;
    using CapturedTab = tabcapture::CapturedTab;
    using AcceptancePost = tabcapture::AcceptancePost;
    using OrderedDeliveryFlight = tabcapture::OrderedDeliveryFlight;
    using HeldInputFailOpen = tabcapture::HeldInputFailOpen;
    using CapturedAcceptance = tabcapture::CapturedAcceptance;
    using ClaimedTabRepeat = tabcapture::ClaimedTabRepeat;
    using HeldInput = tabcapture::BufferedTabs::HeldInput;
    using AcceptanceWait = tabcapture::AcceptanceResolutionWait::State;
    using AcceptanceInFlight = tabcapture::AcceptanceInFlight;
    using UntargetedTabs = tabcapture::VisibleAcceptance::UntargetedTabs;

    explicit RuntimeTabCaptureGate(HeldInputBounds bounds);

    // What a locked section leaves for the delivery queue: taken under `lock_`, submitted after it
    // is released.
    struct PendingDelivery {
        std::vector<RuntimeOrderedInputDelivery> handBack;
        std::vector<OrderedDeliveryWork> work;
        std::optional<RuntimeOrderedInputBarrierResolution> resolution;
        std::shared_ptr<const BarrierResolutionHandler> barrierHandler;
    };

    // Holds `lock_` for its scope; debug builds assert that the taker is not gate code running
    // under it. A section that may have changed held input asks for deliverPendingOnRelease():
    // on leaving the scope the guard enforces the held-input bounds, takes the pending work,
    // releases the lock and only then hands the work to the delivery queue, so nothing is
    // delivered under the lock.
    class SCOPED_CAPABILITY GateLock final {
    public:
        // The analysis cannot follow the lock through the guard's reference to its gate; callers
        // see the acquire and the release.
        explicit GateLock(RuntimeTabCaptureGate& gate) ACQUIRE(gate.lock_) NO_THREAD_SAFETY_ANALYSIS;
        ~GateLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS;
        GateLock(const GateLock&) = delete;
        GateLock& operator=(const GateLock&) = delete;

        void deliverPendingOnRelease() { deliversPending_ = true; }

    private:
        RuntimeTabCaptureGate& gate_;
        bool deliversPending_ = false;
    };

    // Marks code that runs under `lock_` and must not call back into the gate.
    struct CallOutScope {
        explicit CallOutScope(const RuntimeTabCaptureGate* gate);
        ~CallOutScope();
        CallOutScope(const CallOutScope&) = delete;
        CallOutScope& operator=(const CallOutScope&) = delete;
        const RuntimeTabCaptureGate* previous;
    };

    bool isLeaseCurrentLocked(RuntimeInputCaptureLease lease) const REQUIRES(lock_);

    // Shared procedures (RuntimeTabCaptureGate.cpp).
    void performCaptureResetLocked(bool afterPointerEvent) REQUIRES(lock_);
    bool applyRevokedDisplayGuardLocked() REQUIRES(lock_);
    // Whether held input is ahead of the next plain Tab: any ordered-input barrier.
    HeldInput heldInputLocked() const REQUIRES(lock_);
    void requestReplayUnavailableResetLocked() REQUIRES(lock_);

    // Dispositions.
    enum class HoldKind { raw,
                          clipboard,
                          physical,
                          nonTab,
                          textMutation };
    struct HoldSpec {
        ConsumedKeyboardGestureMode mode;
        OrderedKeyboardIntentPurpose purpose;
        bool emitsSemanticKeyDown;
        bool invalidatesPhysicalSuggestion;
        // The raw hold takes the replay's target alone.
        bool replayTargetOnly;
    };
    std::optional<KeyboardReplayDestination> replayDestinationLocked(const KeyboardEventCapture& capture,
                                                                     bool replayTargetOnly) const REQUIRES(lock_);
    bool registerAndAppendHoldLocked(const KeyboardEventCapture& capture, const HoldSpec& spec) REQUIRES(lock_);
    static bool invalidatesDrawnSuggestion(const KeystrokeEvent& keystroke);
    void beginTextMutationWithoutBarrierLocked(const KeystrokeEvent& keystroke) REQUIRES(lock_);
    KeystrokeEventDisposition tabDecisionLocked(const KeyboardEventCapture& capture) REQUIRES(lock_);
    bool hasProtectedCaptureStateLocked() const REQUIRES(lock_);
    // The key-down becomes the one captured Tab, accepting `token` under the current epoch; its
    // semantic event waits to be processed (RuntimeTabCaptureGate+CapturedTabAcceptance.cpp).
    void captureOnlyTabLocked(KeyboardGestureID gestureID, const KeystrokeEvent& keyDown,
                              const SuggestionAcceptanceToken& token) REQUIRES(lock_);
    // A plain Tab whose target is the gate's target process (or names none).
    bool isPlainTabToTargetLocked(const KeystrokeEvent& keystroke) const REQUIRES(lock_);
    bool pasteboardLeaseIsOpenLocked() const REQUIRES(lock_);

    // Buffered Tabs used by the Tab decision and the drain.
    bool bufferPlainTabUntilAcceptedDraftProof(const KeyboardEventCapture& capture, const KeystrokeEvent& event,
                                               const SuggestionAcceptanceCaptureContract& acceptanceCapture) REQUIRES(lock_);
    std::optional<RuntimeBufferedPlainTabRepeat> bufferPlainTabRepeatIfNeeded(const KeyboardEventCapture& capture,
                                                                              const KeystrokeEvent& event) REQUIRES(lock_);
    bool deferQueuedAutocompleteTabUntilAcceptedDraftProofLocked(
        const OrderedKeyboardIntent& intent, const KeystrokeEvent& event,
        const SuggestionAcceptanceCaptureContract& acceptanceCapture) REQUIRES(lock_);

    // Ordered delivery (RuntimeTabCaptureGate+OrderedDelivery.cpp).
    bool hasUnpostedAcceptancePhysicalBarrier() const REQUIRES(lock_);
    bool hasPhysicalInputBarrier() const REQUIRES(lock_);
    bool hasOrderedInputBarrier() const REQUIRES(lock_);
    bool enforceOrderedInputCapacityLocked() REQUIRES(lock_);
    void drainOrderedInputIfReadyLocked() REQUIRES(lock_);
    // The drain's steps, by what is at the front of held input.
    enum class DrainStep { moveOn,
                           stop };
    void drainPointerAtFrontLocked() REQUIRES(lock_);
    DrainStep drainQueuedAutocompleteTabLocked(const OrderedKeyboardIntent& intent) REQUIRES(lock_);
    void drainHostReplayRunLocked() REQUIRES(lock_);
    PendingDelivery takePendingDeliveryLocked() REQUIRES(lock_);
    void submitPendingDelivery(PendingDelivery pending) EXCLUDES(lock_);
    void performOrderedDelivery(std::vector<OrderedDeliveryWork> work) EXCLUDES(lock_);
    size_t restoreFailedDeliveryWorkLocked(std::vector<OrderedDeliveryWork> failed) REQUIRES(lock_);
    void scheduleOrderedDeliveryRetryLocked() REQUIRES(lock_);
    // 100 ms after the first failure, doubling to 2 s.
    static std::chrono::nanoseconds orderedDeliveryRetryDelay(int64_t consecutiveFailures);
    void retryRetainedOrderedInput() EXCLUDES(lock_);
    OrderedDeliveryWork makeWorkLocked(RuntimeOrderedInputDelivery delivery,
                                       std::optional<RuntimeOrderedInputDelivery> fallback,
                                       std::optional<std::vector<bool>> flags, bool withAuthorization) const REQUIRES(lock_);
    void submitToDeliveryQueue(std::function<void(RuntimeTabCaptureGate&)> block,
                               std::optional<std::chrono::nanoseconds> delay = std::nullopt);

    // Gesture resolution and terminalization (RuntimeTabCaptureGate+GestureResolution.cpp).
    void resolveGestureAsAcceptedLocked(KeyboardGestureID gestureID) REQUIRES(lock_);
    void resolveGestureForHostReplayLocked(KeyboardGestureID gestureID, std::optional<bool> emitsSemanticKeyDowns) REQUIRES(lock_);
    void markGesturePendingAfterSemanticEmissionLocked(KeyboardGestureID gestureID) REQUIRES(lock_);
    bool terminallyConsumeAutocompleteGestureLocked(const KeyboardEventCapture& capture, const KeystrokeEvent& event) REQUIRES(lock_);
    void consumeAutocompleteGesturesLocked() REQUIRES(lock_);
    void consumeBufferedAutocompleteIntentsLocked() REQUIRES(lock_);
    void invalidateOrderedMutationIdentitiesLocked() REQUIRES(lock_);
    void terminalizeKeyboardInputForBoundaryLocked() REQUIRES(lock_);
    void flushQueuedTextLocked(bool emitReplayedEvents) REQUIRES(lock_);
    void applyPhysicalEmptyLocked() REQUIRES(lock_);
    void clearLocked(GateLock& lock) REQUIRES(lock_);
    void removeKeyboardIntentsLocked(const std::function<bool(const OrderedKeyboardIntent&)>& predicate) REQUIRES(lock_);
    void discardGestureLocked(KeyboardGestureID gestureID) REQUIRES(lock_);
    // Drops the event and, unless it closes its gesture, every later event of it.
    void discardNewGestureThroughKeyUpLocked(const KeyboardEventCapture& capture) REQUIRES(lock_);

    // Visible acceptance (RuntimeTabCaptureGate+VisibleAcceptance.cpp).
    void advanceAcceptanceEpochLocked() REQUIRES(lock_);
    void installAtomicallyRenderedCaptureLocked(const SuggestionAcceptanceCaptureContract& capture) REQUIRES(lock_);
    void terminalizePostedAcceptanceForPhysicalInputLocked() REQUIRES(lock_);
    bool hasUnpostedCurrentDisplayAcceptance() const REQUIRES(lock_);
    bool canCommitDisplayForOrderedInputHead() const REQUIRES(lock_);
    // These decide whether `lock` delivers pending work when it is released.
    void setVisibleAcceptanceAvailableLocked(GateLock& lock, std::optional<SuggestionAcceptanceCaptureContract> capture) REQUIRES(lock_);
    bool settleExactPhysicalAcceptanceLocked(GateLock& lock, const SuggestionAcceptanceCaptureContract& capture) REQUIRES(lock_);
    bool hasExactPhysicalAcceptanceOwnerLocked(const SuggestionAcceptanceToken& token) const REQUIRES(lock_);
    // Binds the first buffered repeat to `capture` when it waits for a successor or for the same
    // token; false when it is bound to another token.
    static bool bindsFirstRepeat(const RuntimeBufferedPlainTabRepeat& repeat,
                                 const SuggestionAcceptanceCaptureContract& capture);

    // Swallowing (RuntimeTabCaptureGate+BufferedTabs.cpp); these have `lock` deliver pending work.
    void swallowPlainTabsUntilCaptureStateChangesLocked(GateLock& lock) REQUIRES(lock_);
    void prepareReplacementAndSwallowPlainTabsLocked(GateLock& lock) REQUIRES(lock_);
    void revokeVisibleAcceptanceAndSwallowPlainTabsLocked(GateLock& lock) REQUIRES(lock_);
    bool firstBufferedRepeatIsReadyLocked() const REQUIRES(lock_);

    // Held-input bounds (RuntimeTabCaptureGate+HeldInputBounds.cpp).
    bool isHeldInputStalledLocked() const REQUIRES(lock_);
    void enforceHeldInputBoundsLocked() REQUIRES(lock_);
    void runHeldInputWatchdog() EXCLUDES(lock_);
    void failOpenHeldInputLocked() REQUIRES(lock_);
    // The gestures of held plain Tabs to the target, found before a boundary strips their
    // key-downs.
    std::unordered_set<KeyboardGestureID> heldPlainTabGesturesLocked() const REQUIRES(lock_);
    bool appendToHeldInputHandBackLocked(const KeyboardEventCapture& capture,
                                         std::optional<KeyboardReplayDestination> destination) REQUIRES(lock_);
    // The answer for a keyboard event while the gate has failed open or hands held input back;
    // none leaves the event to the usual questions.
    std::optional<KeystrokeEventDisposition> keyboardEventAfterFailOpenLocked(const KeyboardEventCapture& capture) REQUIRES(lock_);
    bool pointerEventAfterFailOpenLocked(const PointerEventReplay& replay) REQUIRES(lock_);
    void performHeldInputHandBack(std::vector<RuntimeOrderedInputDelivery> deliveries) EXCLUDES(lock_);
    void retryHeldInputHandBack() EXCLUDES(lock_);

    const HeldInputBounds bounds_;

    // Fields, in the order of the gate's state model.
    Mutex lock_;
    const std::unique_ptr<SerialQueue> orderedDeliveryQueue_;
    tabcapture::PasteboardLeaseTable pasteboardLeases_;
    tabcapture::VisibleAcceptance visibleAcceptance_ GUARDED_BY(lock_);
    std::vector<CapturedTab> capturedTabs_ GUARDED_BY(lock_);
    std::optional<CapturedAcceptance> capturedAcceptance_ GUARDED_BY(lock_);
    tabcapture::BufferedTabs bufferedTabs_ GUARDED_BY(lock_);
    tabcapture::GestureResolution gestures_ GUARDED_BY(lock_);
    tabcapture::DeliveryRegistration registration_ GUARDED_BY(lock_);
    tabcapture::OrderedDeliveryState orderedDelivery_ GUARDED_BY(lock_);
    tabcapture::AcceptanceInFlight acceptanceInFlight_ GUARDED_BY(lock_);
    tabcapture::AcceptanceResolutionWait acceptanceWait_ GUARDED_BY(lock_);
    tabcapture::AcceptanceEpoch acceptanceEpoch_ GUARDED_BY(lock_);

    // Held-input bounds, guarded by `lock_`.
    // Present once the gate failed open: tap-thread operations have no opinion until the reset it
    // asked for is resolved or a delivery handler is registered again.
    std::optional<HeldInputFailOpen> heldInputFailOpen_ GUARDED_BY(lock_);
    tabcapture::HeldInputHandBack heldInputHandBack_ GUARDED_BY(lock_);
    tabcapture::HeldInputStallWatch heldInputStallWatch_ GUARDED_BY(lock_);
};

}  // namespace corvaline
