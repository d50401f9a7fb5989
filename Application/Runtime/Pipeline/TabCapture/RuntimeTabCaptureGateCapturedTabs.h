#pragma once

// The Tab capture gate's captured Tab: the Tab captured for acceptance and emitted, waiting for
// its adapter to take it, and then the acceptance it has in flight until the adapter finishes it.
//
// Its rules: at most one captured Tab waits (capturing another replaces it) and at most one
// acceptance is in flight; an acceptance posts its text at most once, and one that has posted no
// longer holds physical input behind it. Captured Tabs are looked up by event with the first
// match. The gate holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <optional>
#include <vector>

namespace corvaline::tabcapture {

class CapturedTabs final {
public:
    // Replaces the captured Tab still waiting, if any.
    void capture(CapturedTab tab) { waiting_ = std::move(tab); }
    const CapturedTab* find(const KeystrokeEvent& event) const;
    // The captured Tab that matches `event` becomes the acceptance in flight, in place of any
    // earlier one; none without a match.
    std::optional<CapturedTab> take(const KeystrokeEvent& event);

    bool hasWaiting() const { return waiting_.has_value(); }
    bool hasAcceptance() const { return acceptance_.has_value(); }
    // A Tab waits or its acceptance is in flight.
    bool isPending() const { return waiting_ || acceptance_; }
    // A Tab waits, or the acceptance in flight has not posted its text.
    bool hasUnposted() const { return waiting_ || (acceptance_ && !acceptance_->isPosted()); }
    // The text of the acceptance in flight was posted: its Tab's gesture, to resolve as accepted.
    std::optional<KeyboardGestureID> notePosted();
    // Ends the acceptance in flight when its token is `token`; answers it, or none.
    std::optional<CapturedAcceptance> finish(const SuggestionAcceptanceToken& token);
    // Forgets an acceptance that has posted: physical input may go past it.
    void forgetPosted();
    // The Tab waiting or the acceptance in flight accepts `token`.
    bool accepts(const SuggestionAcceptanceToken& token) const;
    // The gestures of the acceptance in flight and the Tab waiting, in that order.
    void appendGestures(std::vector<KeyboardGestureID>& gestures) const;
    // A captured Tab whose key-down could not be emitted is given up, never replayed: the gesture
    // of the one that waited for it, if any.
    std::optional<KeyboardGestureID> giveUp(const KeystrokeEvent& keyDown);
    void clear();

private:
    std::optional<CapturedTab> waiting_;
    std::optional<CapturedAcceptance> acceptance_;
};

}  // namespace corvaline::tabcapture
