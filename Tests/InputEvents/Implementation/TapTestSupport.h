#pragma once

// What the event tap tests share: the simulated input system with a fresh front application,
// an authorization state over scripted answers on virtual time, a gate a tap callback can be
// held at, and a recorder of everything a bridge hands to its handlers.
//
// The tap thread is real in these tests; every wait on it is bounded.

#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Implementation/InputTapBridge.h"
#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "InputEvents/Implementation/TappedKeystrokeSink.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Tests/InputEvents/InputEventsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace corvaline::testing {

using namespace std::chrono_literals;

// Bounds every wait for another thread in these tests.
inline constexpr std::chrono::seconds waitLimit{5};

// Opened once; waiting is bounded.
class Gate final {
public:
    void open() {
        std::call_once(opened_, [&] { promise_.set_value(); });
    }
    bool waitFor(std::chrono::nanoseconds timeout = waitLimit) const {
        return future_.wait_for(timeout) == std::future_status::ready;
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
    std::once_flag opened_;
};

// Everything a bridge hands to its handlers, from the tap thread.
class BridgeRecorder final {
public:
    using Answer = std::function<KeystrokeEventDisposition(const KeyboardEventCapture&)>;
    using PointerAnswer = std::function<PointerEventDisposition(const PointerEventReplay&)>;

    // Installs recording handlers. The provider answers through `answer` (pass and emit when
    // absent); the orderer numbers pointer records 1, 2, 3...
    void install(InputTapBridge& bridge, Answer answer = nullptr, PointerAnswer pointerAnswer = nullptr) {
        bridge.updateHandlers([&](InputTapBridge::Handlers& handlers) {
            handlers.keystrokeSink = keystrokeLog_;
            handlers.pointerEventHandler = [this](const PointerEventObservation& observation) {
                MutexLock guard(lock_);
                pointers_.push_back(observation);
                return true;
            };
            handlers.storedPointerEventOrderer = [this](const PointerEventReplay& replay) {
                auto ordered = replay;
                ordered.sequence = ++nextSequence_;
                return ordered;
            };
            handlers.pointerCaptureCancellationHandler = [this](PointerCaptureCancellationReason reason,
                                                                const HostFocusBoundaryCaptureFence::Snapshot&) {
                MutexLock guard(lock_);
                cancellations_.push_back(reason);
            };
            handlers.dispositionProvider = [this, answer](const KeyboardEventCapture& capture) {
                {
                    MutexLock guard(lock_);
                    captures_.push_back(capture);
                }
                return answer ? answer(capture) : KeystrokeEventDisposition::passThroughAndEmit;
            };
            handlers.pointerDispositionProvider = [this, pointerAnswer](const PointerEventReplay& replay) {
                {
                    MutexLock guard(lock_);
                    pointerOffers_.push_back(replay);
                }
                return pointerAnswer ? pointerAnswer(replay) : PointerEventDisposition::passThrough;
            };
        });
    }

    std::vector<KeystrokeEvent> keystrokes() const { return keystrokeLog_->keystrokes(); }
    std::vector<PointerEventObservation> pointers() const {
        MutexLock guard(lock_);
        return pointers_;
    }
    std::vector<PointerCaptureCancellationReason> cancellations() const {
        MutexLock guard(lock_);
        return cancellations_;
    }
    std::vector<KeyboardEventCapture> captures() const {
        MutexLock guard(lock_);
        return captures_;
    }
    std::vector<PointerEventReplay> pointerOffers() const {
        MutexLock guard(lock_);
        return pointerOffers_;
    }

private:
    // The bridge holds its keystroke sink by shared pointer.
    class KeystrokeLog final : public TappedKeystrokeSink {
    public:
        void publishKeyboard(const KeystrokeEvent& keystroke) override {
            MutexLock guard(lock_);
            keystrokes_.push_back(keystroke);
        }
        std::vector<KeystrokeEvent> keystrokes() const {
            MutexLock guard(lock_);
            return keystrokes_;
        }

    private:
        mutable Mutex lock_;
        std::vector<KeystrokeEvent> keystrokes_ GUARDED_BY(lock_);
    };

    const std::shared_ptr<KeystrokeLog> keystrokeLog_ = std::make_shared<KeystrokeLog>();
    mutable Mutex lock_;
    std::vector<PointerEventObservation> pointers_ GUARDED_BY(lock_);
    std::vector<PointerCaptureCancellationReason> cancellations_ GUARDED_BY(lock_);
    std::vector<KeyboardEventCapture> captures_ GUARDED_BY(lock_);
    std::vector<PointerEventReplay> pointerOffers_ GUARDED_BY(lock_);
    std::atomic<uint64_t> nextSequence_{0};
};

class TapTest : public ::testing::Test {
protected:
    TapTest() {
        system.reset();
        eventservices::SimulatedEventHost::shared().reset();
        system.setFrontProcess(front);
    }
    // The event host is process-wide: a button or key a test leaves down must not reach the next.
    ~TapTest() override {
        EXPECT_TRUE(system.waitUntilIdle());
        system.reset();
        eventservices::SimulatedEventHost::shared().reset();
    }

    std::shared_ptr<InputTapBridge> makeBridge(InputTapBridgeTimeouts timeouts = {}) {
        return std::make_shared<InputTapBridge>(std::make_shared<KeyboardGestureTracker>(), authorization, timeouts);
    }

    std::vector<eventservices::Event> delivered() const { return system.deliveredEvents(front); }

    TestExecutor executor;  // first: the authorization state and health timers run on it
    eventservices::SimulatedInputSystem& system = eventservices::SimulatedInputSystem::shared();
    const int32_t front = freshProcessIdentifier();
    std::atomic<bool> access{true};
    std::atomic<bool> imageValid{true};
    std::shared_ptr<EventPostAuthorizationState> authorization = std::make_shared<EventPostAuthorizationState>(
        [this] { return access.load(); }, [this] { return imageValid.load(); }, std::vector<std::string>{});
};

}  // namespace corvaline::testing
