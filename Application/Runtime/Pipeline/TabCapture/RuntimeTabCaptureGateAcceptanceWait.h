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

// What an accepted Tab still does to the app outside the gate's lock. While accepted text is
// being posted, or the pasteboard is lent to an acceptance, physical input is held behind it.
class AcceptanceInFlight final {
public:
    bool isPosting() const { return post_ == Post::posting; }
    // At most one post at a time: the caller checks isPosting() first.
    void beginPost() { post_ = Post::posting; }
    void endPost() { post_ = Post::none; }
    bool awaitsPasteboardLease() const { return pasteboardLease_ == PasteboardLease::awaitingFinish; }
    void awaitPasteboardLease() { pasteboardLease_ = PasteboardLease::awaitingFinish; }
    void endPasteboardLease() { pasteboardLease_ = PasteboardLease::none; }

private:
    // The accepted text is being posted to the app, with the lock released.
    enum class Post : uint8_t { none,
                                posting };
    // The pasteboard is lent to the acceptance; input held behind it waits until it is finished.
    enum class PasteboardLease : uint8_t { none,
                                           awaitingFinish };

    Post post_ = Post::none;
    PasteboardLease pasteboardLease_ = PasteboardLease::none;
};

}  // namespace corvaline::tabcapture
