#pragma once

// The Tab capture gate's visible acceptance: the publisher that may publish, the process it
// publishes for, the acceptance capture on display or deferred, and what the physical display
// shows.
//
// Its rules: only the active publisher's captures are held; a suggestion is drawn only together
// with the publisher that drew it, and clearing the display forgets both; every committed change
// of the display advances the display generation, which makes every older claim stale; a capture
// is deferred only to be shown or dropped later, never to be accepted while deferred. The gate
// holds it under its lock.

#include "InputEvents/Models/KeyboardEventReplay.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionPhysicalDisplayClaim.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::tabcapture {

class VisibleAcceptance final {
public:
    using Capture = SuggestionAcceptanceCaptureContract;

    // --- Publisher and target ---
    const std::optional<std::string>& activePublisher() const { return activePublisherID_; }
    bool isActive(std::string_view publisherID) const {
        return activePublisherID_ && *activePublisherID_ == publisherID;
    }
    // False, changing nothing, when `publisherID` is already the active one (or both are none).
    bool activate(std::optional<std::string> publisherID);
    std::optional<int32_t> target() const { return targetProcessIdentifier_; }
    // Both present and equal.
    bool isTarget(std::optional<int32_t> processIdentifier) const {
        return processIdentifier && targetProcessIdentifier_ && *processIdentifier == *targetProcessIdentifier_;
    }
    // The active publisher now targets `processIdentifier`; Tabs that name no process are taken
    // for it again.
    void retarget(std::optional<int32_t> processIdentifier);
    // Clearing keeps the target only while a suggestion is still drawn on it.
    void keepTargetOnlyWhileDrawn();

    // A plain Tab that names no process is taken for the target's; after a deferred frontmost
    // mismatch such Tabs pass to the app until one names the target again or the capture resets.
    bool passesUntargetedTabs() const { return untargetedTabs_ == UntargetedTabs::passedUntilTargeted; }
    void passUntargetedTabsUntilTargeted() { untargetedTabs_ = UntargetedTabs::passedUntilTargeted; }
    void takeUntargetedTabsForTarget() { untargetedTabs_ = UntargetedTabs::takenForTarget; }

    // A plain Tab whose target is the target process (or names none), while there is a target.
    bool isPlainTabToTarget(const KeystrokeEvent& keystroke) const;

    // Where a held key event is replayed: the HID tap when the replay requires it, else the first
    // present of the replay's target, the key-down's and this target (`replayTarget` alone, and
    // the HID tap without one, for raw events); none for an absent process or one below 1.
    enum class ReplayTarget : uint8_t { firstPresent,
                                        replayAlone };
    std::optional<KeyboardReplayDestination> replayDestination(const KeyboardEventCapture& capture,
                                                               ReplayTarget replayTarget) const;

    // --- Captures ---
    // What the next plain Tab to the target would accept now.
    const std::optional<Capture>& capture() const { return capture_; }
    // A capture published while Tabs or text mutations were still pending, shown once they end.
    const std::optional<Capture>& deferredCapture() const { return deferredCapture_; }
    bool offersAcceptanceTo(std::optional<int32_t> processIdentifier) const {
        return processIdentifier && capture_ && targetProcessIdentifier_ == processIdentifier;
    }
    bool offersReadyAcceptance() const {
        return capture_ && capture_->dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready;
    }
    bool offersAcceptanceAwaitingProof() const {
        return capture_ && capture_->dispatchReadiness == SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof;
    }
    // The deferred capture stays as it is.
    void show(std::optional<Capture> capture) { capture_ = std::move(capture); }
    // Shown, and nothing deferred any more.
    void showInPlaceOfDeferred(Capture capture);
    void showDeferred();
    // The visible capture, which is no longer visible.
    std::optional<Capture> take();
    void hide() { capture_.reset(); }
    void defer(Capture capture) { deferredCapture_ = std::move(capture); }
    void dropDeferred() { deferredCapture_.reset(); }
    // Nothing left for a Tab to accept, on display or deferred.
    void dropCaptures();
    // A capture of the same token, on display or deferred, takes the settled one's place.
    enum class Settled : uint8_t { none,
                                   visible,
                                   deferred };
    Settled settle(const Capture& capture);

    // --- Physical display ---
    bool isSuggestionDrawn() const { return isPhysicalSuggestionVisible_; }
    // The publisher whose suggestion the display last showed, while it is drawn.
    const std::optional<std::string>& drawingPublisher() const { return physicalDisplayPublisherID_; }
    // Nobody's suggestion is drawn, or `publisherID`'s is.
    bool mayBeClearedBy(const std::string& publisherID) const {
        return !physicalDisplayPublisherID_ || *physicalDisplayPublisherID_ == publisherID;
    }
    SuggestionPhysicalDisplayClaim claim(uint64_t acceptanceEpoch) const;
    // The claim's generation, target and visible token are still the display's (its epoch is the
    // gate's to judge).
    bool isCurrent(const SuggestionPhysicalDisplayClaim& claim) const;
    void noteDrawn(std::string publisherID);
    void noteCleared();
    // A committed change of the display.
    void noteDisplayChanged();

private:
    enum class UntargetedTabs : uint8_t { takenForTarget,
                                          passedUntilTargeted };

    std::optional<std::string> activePublisherID_;
    std::optional<std::string> physicalDisplayPublisherID_;
    std::optional<int32_t> targetProcessIdentifier_;
    std::optional<Capture> capture_;
    std::optional<Capture> deferredCapture_;
    uint64_t physicalDisplayGeneration_ = 1;
    bool isPhysicalSuggestionVisible_ = false;
    UntargetedTabs untargetedTabs_ = UntargetedTabs::takenForTarget;
};

}  // namespace corvaline::tabcapture
