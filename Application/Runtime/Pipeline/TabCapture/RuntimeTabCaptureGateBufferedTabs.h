#pragma once

// The Tab capture gate's buffered plain Tabs: the repeats that wait for the acceptance they stand
// for, the one the main thread claimed, whether the next plain Tab may be buffered, and whether
// plain Tabs are swallowed meanwhile.
//
// Its rules: at most two repeats exist at once, waiting and claimed together (repeat room); only
// the first waiting repeat can be ready, when no repeat is claimed and it is bound to a ready
// capture; a repeat is bound by the first capture installed after it, and only the first one is;
// giving the repeats up forbids buffering another until something allows it again. The gate
// holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvaline::tabcapture {

class BufferedTabs final {
public:
    using Repeat = RuntimeBufferedPlainTabRepeat;
    using Capture = SuggestionAcceptanceCaptureContract;

    // Whether held input is still ahead of the next plain Tab.
    enum class HeldInput : uint8_t { drained,
                                     ahead };

    // --- Repeats ---
    bool hasWaitingRepeat() const { return !repeats_.empty(); }
    bool hasClaimed() const { return claimed_.has_value(); }
    // A repeat waits or is claimed.
    bool isPending() const { return claimed_ || !repeats_.empty(); }
    // A repeat waits, or the claimed one has not posted its text.
    bool hasUnposted() const { return hasUnpostedClaim() || !repeats_.empty(); }
    bool hasUnpostedClaim() const { return claimed_ && !claimed_->isPosted(); }
    // At most two repeats wait or are in flight.
    bool hasRepeatRoom() const { return repeats_.size() + (claimed_ ? 1 : 0) < 2; }
    // The first waiting repeat: none is claimed and it is bound to a ready capture.
    bool firstIsReady() const;
    std::optional<Repeat> peekReady() const;
    // Takes the ready repeat for acceptance; with none ready, no further repeat is buffered.
    std::optional<Repeat> claimReady();
    bool isFirstWaitingGesture(KeyboardGestureID gestureID) const {
        return !repeats_.empty() && repeats_.front().gestureID == gestureID;
    }
    // Buffers `repeat` last; another may follow while there is room.
    void append(Repeat repeat);
    // Puts a claimed repeat back first, to wait again.
    void requeue(Repeat repeat) { repeats_.insert(repeats_.begin(), std::move(repeat)); }

    // What the first waiting repeat waits for, against a capture being installed.
    enum class FirstRepeat : uint8_t {
        none,
        // Whatever the next committed display offers.
        awaitsSuccessor,
        // The same token as the capture's.
        awaitsSameToken,
        // Another token: the capture cannot bind it.
        awaitsOtherToken,
    };
    FirstRepeat firstRepeatAgainst(const Capture& capture) const;
    // The first waiting repeat will accept `capture`.
    void bindFirst(const Capture& capture);

    // Ends the claim made under `acceptanceEpoch`; none, changing nothing, for another epoch.
    std::optional<ClaimedTabRepeat> finishClaimed(uint64_t acceptanceEpoch);
    // The claimed repeat's text was posted: the gesture whose held events belong to it, to
    // resolve as accepted.
    std::optional<KeyboardGestureID> notePosted();
    // Forgets a claimed repeat that has posted: physical input may go past it.
    void forgetPosted();
    // The claimed repeat accepts `token`, or the first waiting one is bound to a ready capture of it.
    bool accepts(const SuggestionAcceptanceToken& token) const;
    // The gestures whose held events belong to the waiting repeats and the claimed one.
    void appendGestures(std::vector<KeyboardGestureID>& gestures) const;
    // Every repeat, waiting and claimed, is dropped, and no further one is buffered.
    void dropRepeats();
    // The waiting repeats are dropped, and no further one is buffered.
    void dropWaitingRepeats();

    // --- Whether the next plain Tab may be buffered as a repeat ---
    bool allowsRepeat() const { return canBufferRepeat_; }
    // Allowed, behind no held input and with room.
    bool mayBufferRepeat() const { return canBufferRepeat_ && !isBehindHeldInput() && hasRepeatRoom(); }
    void allowRepeat() { canBufferRepeat_ = true; }
    void forbidRepeats() { canBufferRepeat_ = false; }
    // Stays allowed only while there is room.
    void keepRepeatWhileRoom() { canBufferRepeat_ = canBufferRepeat_ && hasRepeatRoom(); }
    // Allowed while there is room and no held input is ahead.
    void allowRepeatAheadOfHeldInput() { canBufferRepeat_ = !isBehindHeldInput() && hasRepeatRoom(); }
    // Allowed while plain Tabs are swallowed, with room and no held input ahead.
    void allowRepeatWhileSwallowingAheadOfHeldInput() {
        canBufferRepeat_ = swallowsPlainTabs() && !isBehindHeldInput() && hasRepeatRoom();
    }
    // After an accepted Tab: allowed, if plain Tabs are swallowed and there is room.
    void allowRepeatWhileSwallowing() {
        if (swallowsPlainTabs() && hasRepeatRoom()) canBufferRepeat_ = true;
    }

    // --- Swallowing ---
    bool swallowsPlainTabs() const {
        return swallowing_ == Swallowing::untilCaptureStateChanges || swallowing_ == Swallowing::untilHeldInputDrains;
    }
    bool isBehindHeldInput() const {
        return swallowing_ == Swallowing::noneBehindHeldInput || swallowing_ == Swallowing::untilHeldInputDrains;
    }
    void swallowPlainTabs(HeldInput heldInput) {
        swallowing_ = heldInput == HeldInput::ahead ? Swallowing::untilHeldInputDrains : Swallowing::untilCaptureStateChanges;
    }
    void passPlainTabs(HeldInput heldInput) {
        swallowing_ = heldInput == HeldInput::ahead ? Swallowing::noneBehindHeldInput : Swallowing::none;
    }
    void swallowPlainTabsIf(bool swallow, HeldInput heldInput) {
        if (swallow) {
            swallowPlainTabs(heldInput);
        } else {
            passPlainTabs(heldInput);
        }
    }
    // Input is held ahead of plain Tabs: swallowed until it drains, and none buffered meanwhile.
    void swallowBehindHeldInput() {
        swallowPlainTabs(HeldInput::ahead);
        forbidRepeats();
    }
    // These keep whether held input is ahead.
    void startSwallowing() { swallowPlainTabs(isBehindHeldInput() ? HeldInput::ahead : HeldInput::drained); }
    void stopSwallowing() { passPlainTabs(isBehindHeldInput() ? HeldInput::ahead : HeldInput::drained); }
    // Keeps whether plain Tabs are swallowed.
    void noteHeldInput(HeldInput heldInput) { swallowPlainTabsIf(swallowsPlainTabs(), heldInput); }

private:
    enum class Swallowing : uint8_t {
        // Plain Tabs to the target reach the Tab decision.
        none,
        // They reach it, but held input is still ahead of them: no repeat is buffered meanwhile.
        noneBehindHeldInput,
        // They are swallowed until the capture state changes.
        untilCaptureStateChanges,
        // They are swallowed until the capture state changes or, unless an acceptance resolution
        // is awaited, until the held input ahead of them drains.
        untilHeldInputDrains,
    };

    // Plain-Tab repeats in arrival order, each waiting to be claimed by the main thread.
    std::vector<Repeat> repeats_;
    // The repeat the main thread claimed, its acceptance in flight until it finishes.
    std::optional<ClaimedTabRepeat> claimed_;
    bool canBufferRepeat_ = false;
    Swallowing swallowing_ = Swallowing::none;
};

}  // namespace corvaline::tabcapture
