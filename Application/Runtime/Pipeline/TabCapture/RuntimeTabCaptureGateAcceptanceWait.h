#pragma once

// What the Tab capture gate waits for around an acceptance: whether a Tab waits for the
// acceptance to be resolved (published again, settled or cleared) and whether plain Tabs revoked
// while a suggestion is drawn are held until then; and what an accepted Tab still does to the app
// outside the gate's lock. Held input waits behind each. The gate holds them under its lock.

#include <cstdint>

namespace corvaline::tabcapture {

class AcceptanceResolutionWait final {
public:
    enum class State : uint8_t {
        // Plain Tabs act on the visible acceptance.
        none,
        // A Tab waits for the acceptance to be resolved.
        awaited,
        // As awaited, and plain Tabs revoked while a suggestion is drawn are held until then.
        awaitedHoldingRevokedTabs,
        // Nothing is awaited any more, but revoked plain Tabs stay held while the revoked
        // suggestion is still drawn.
        holdingRevokedTabs,
    };

    State state() const { return state_; }
    void set(State state) { state_ = state; }
    bool isAwaited() const { return state_ == State::awaited || state_ == State::awaitedHoldingRevokedTabs; }
    bool holdsRevokedPlainTabs() const {
        return state_ == State::awaitedHoldingRevokedTabs || state_ == State::holdingRevokedTabs;
    }
    // Both keep whether revoked plain Tabs are held.
    void await() { state_ = holdsRevokedPlainTabs() ? State::awaitedHoldingRevokedTabs : State::awaited; }
    void stopAwaiting() { state_ = holdsRevokedPlainTabs() ? State::holdingRevokedTabs : State::none; }

private:
    State state_ = State::none;
};

struct AcceptanceInFlight {
    // The accepted text is being posted to the app, with the lock released.
    enum class Post : uint8_t { none,
                                posting };
    // The pasteboard is lent to the acceptance; input held behind it waits until it is finished.
    enum class PasteboardLease : uint8_t { none,
                                           awaitingFinish };

    Post post = Post::none;
    PasteboardLease pasteboardLease = PasteboardLease::none;

    bool isPosting() const { return post == Post::posting; }
    bool awaitsPasteboardLease() const { return pasteboardLease == PasteboardLease::awaitingFinish; }
};

}  // namespace corvaline::tabcapture
