// A real tap thread asks for dispositions while the main thread publishes, clears and queries,
// and the delivery queue runs on its own thread.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

// Three threads on one gate: the tap thread types, points and presses Tab; the main thread
// publishes and withdraws captures, draws and clears ghost text, answers barriers and finishes
// the keys that reached the ordered stream; the delivery queue hands held keys back on its own
// thread. Each thread's moves come from a seeded roll: the same script on every run, however
// the threads interleave.
class ThreeThreadHammer {
public:
    static constexpr int32_t process = 5151;

    // No test executor: the delivery queue runs on its own thread, on real time. The held-input
    // bounds are not under test here and must not fire on a slow machine.
    ThreeThreadHammer()
        : gate_(RuntimeTabCaptureGate::make(RuntimeTabCaptureGate::HeldInputBounds{
              .maximumHeldIntents = 1'000'000, .stallTimeout = std::chrono::hours(1)})),
          tap_(*gate_, process) {
        tap_.lease = gate_->setOrderedInputDeliveryHandler(
            nullptr,
            [this](const RuntimeOrderedInputDelivery& delivery, const std::shared_ptr<EventPostReplayAuthorization>&) {
                recordDelivery(delivery);
                return true;
            },
            [this](const RuntimeOrderedInputBarrierResolution& resolution) {
                shared_.withLock([&](Shared& state) { state.barriers.push_back(resolution); });
            });
        gate_->activatePublisher(publisher_);
        gate_->updateTarget(process, publisher_);
    }

    FakeTap& tap() { return tap_; }
    bool beforeDeadline() const { return std::chrono::steady_clock::now() < deadline_; }
    bool tapDone() const { return tapDone_; }
    // The held keys, by gesture value; read once the tap thread is joined.
    const std::set<uint64_t>& consumedKeyDowns() const { return consumedKeyDowns_; }

    // The tap thread: 3000 rolls of a Tab, a click or a character key, each pressed and released;
    // what the tap emits into the ordered stream goes to the main thread, and a key it holds is
    // noted as consumed.
    void typeOnTapThread() {
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 100; };
        for (int index = 0; index < 3000 && beforeDeadline(); ++index) {
            const auto roll = next();
            if (roll < 15) {
                const auto tab = tap_.tab();
                const auto answer = tap_.press(tab);
                if (answer == KeystrokeEventDisposition::passThroughAndEmit || answer == KeystrokeEventDisposition::consumeAndEmit) {
                    shared_.withLock([&](Shared& state) { state.stream.push_back(tab); });
                }
                tap_.release(tabKeyCode);
            } else if (roll < 20) {
                tap_.pointer(PointerEventPhase::down, static_cast<uint64_t>(index));
                tap_.pointer(PointerEventPhase::up, static_cast<uint64_t>(index));
            } else {
                const auto key = tap_.character(static_cast<char>('a' + roll % 26));
                auto answer = tap_.press(key);
                if (answer == KeystrokeEventDisposition::consumeWithoutEmit) {
                    consumedKeyDowns_.insert(tap_.lastKeyDownGesture().rawValue);
                }
                if (answer == KeystrokeEventDisposition::passThroughAndEmit) {
                    shared_.withLock([&](Shared& state) { state.stream.push_back(key); });
                }
                tap_.release(key.keyCode);
            }
        }
        tapDone_ = true;
    }

    // One roll of the main thread: publish a capture, withdraw it, draw ghost text, clear it, or
    // only ask the gate what it holds.
    void stirOnMainThread() {
        const auto roll = nextMainRoll();
        if (roll < 30) {
            gate_->setVisibleAcceptanceAvailable(acceptanceCapture("bc", SuggestionAcceptanceDispatchReadiness::ready, ++display_),
                                                 std::nullopt);
        } else if (roll < 55) {
            gate_->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
        } else if (roll < 65) {
            auto claim = gate_->capturePhysicalDisplayClaim();
            gate_->commitPhysicalDisplayChange(claim, acceptanceCapture("cd", SuggestionAcceptanceDispatchReadiness::ready, ++display_),
                                               publisher_, std::nullopt,
                                               [] { return SuggestionPhysicalDisplayMutationOutcome::visible; });
        } else if (roll < 75) {
            clearDisplay();
        } else {
            (void)gate_->hasCapturedOrBufferedTab();
            (void)gate_->hasVisibleAcceptance(process);
            (void)gate_->hasOrderedTextMutationInFlight();
        }
    }

    // Finishes the keys that reached the ordered stream and answers the barriers, clearing the
    // display first where a barrier asks for it.
    void serviceOnce() {
        auto [keys, barriers] = shared_.withLock([](Shared& state) {
            auto taken = std::make_pair(std::move(state.stream), std::move(state.barriers));
            state.stream.clear();
            state.barriers.clear();
            return taken;
        });
        for (const auto& key : keys) {
            if (gate_->shouldProcessSemanticEvent(key)) gate_->finishOrderedTextMutation(key);
        }
        for (const auto& barrier : barriers) {
            if (barrier.request.is<RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>()) clearDisplay();
            gate_->resumeOrderedInput(barrier.identifier);
        }
    }

    // Nothing more to accept, the display cleared, over and over until every held key went out
    // and nothing is in flight or captured; false when the deadline comes first.
    bool windDown() {
        while (beforeDeadline()) {
            gate_->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
            clearDisplay();
            serviceOnce();
            if (deliveredKeyDowns().size() == consumedKeyDowns_.size() && !gate_->hasOrderedTextMutationInFlight() &&
                !gate_->hasCapturedOrBufferedTab()) {
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

    // Gesture values of replayed character key-downs, in delivery order.
    std::vector<uint64_t> deliveredKeyDowns() const {
        return shared_.withLock([](const Shared& state) { return state.deliveredKeyDowns; });
    }

private:
    struct Shared {
        // Key-downs the tap emitted into the ordered stream or a delivery emitted, for the main thread.
        std::vector<KeystrokeEvent> stream;
        std::vector<RuntimeOrderedInputBarrierResolution> barriers;
        std::vector<uint64_t> deliveredKeyDowns;
    };

    // On the delivery queue's thread.
    void recordDelivery(const RuntimeOrderedInputDelivery& delivery) {
        shared_.withLock([&](Shared& state) {
            if (auto keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
                for (const auto& entry : keyboard->deliveries) {
                    if (entry.replay.phase.isKeyDown() && entry.replay.keyCode != tabKeyCode) {
                        state.deliveredKeyDowns.push_back(entry.replay.gestureID.rawValue);
                    }
                    if (entry.semanticKeyDownToEmit) state.stream.push_back(*entry.semanticKeyDownToEmit);
                }
            } else if (auto tab = delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()) {
                state.stream.push_back(tab->keyDown);
            }
        });
    }

    void clearDisplay() {
        auto claim = gate_->capturePhysicalDisplayClaim();
        gate_->commitPhysicalDisplayChange(claim, std::nullopt, publisher_, std::nullopt,
                                           [] { return SuggestionPhysicalDisplayMutationOutcome::empty; });
    }

    uint32_t nextMainRoll() { return mainSeed_ = mainSeed_ * 1103515245u + 12345u, (mainSeed_ >> 16) % 100; }

    const std::string publisher_ = "P";
    const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Locked<Shared> shared_;
    std::atomic<bool> tapDone_{false};
    std::set<uint64_t> consumedKeyDowns_;  // tap thread only until it is joined
    uint32_t mainSeed_ = 777;
    uint64_t display_ = 1;
    std::shared_ptr<RuntimeTabCaptureGate> gate_;
    FakeTap tap_;
};

TEST(TabCaptureGateTapThread, HammeringFromThreeThreadsKeepsHeldKeysInOrderAndLosesNone) {
    ThreeThreadHammer hammer;
    std::thread tapThread([&] { hammer.typeOnTapThread(); });
    while (!hammer.tapDone() && hammer.beforeDeadline()) {
        hammer.serviceOnce();
        hammer.stirOnMainThread();
        std::this_thread::yield();
    }
    tapThread.join();
    ASSERT_TRUE(hammer.tapDone()) << "the tap thread did not finish in time";

    // Wind down: nothing more to accept, the display cleared; then wait, bounded, until every
    // held key went out.
    const bool settled = hammer.windDown();
    ASSERT_TRUE(settled) << "held keys were not all delivered in time";

    const auto delivered = hammer.deliveredKeyDowns();
    for (size_t index = 1; index < delivered.size(); ++index) {
        EXPECT_LT(delivered[index - 1], delivered[index]) << "delivered out of arrival order at " << index;
    }
    EXPECT_EQ(std::set<uint64_t>(delivered.begin(), delivered.end()), hammer.consumedKeyDowns())
        << "every held key goes out exactly once";
    // Nothing is held any more: a key goes straight to the app.
    EXPECT_EQ(hammer.tap().type(hammer.tap().character('z')), KeystrokeEventDisposition::passThroughAndEmit);
}

// A burst past the ceiling behind a barrier that is never answered: the held keys are handed
// back on the delivery queue's own thread while the tap thread goes on typing, and the app gets
// every key once, in the order typed, however the two threads interleave.
TEST(TabCaptureGateTapThread, AHandBackOnTheDeliveryThreadIsNeverOvertakenByKeysTypedMeanwhile) {
    constexpr int32_t process = 5152;
    const std::string publisher = "P";
    Locked<std::vector<std::string>> app;
    auto gate = RuntimeTabCaptureGate::make(
        RuntimeTabCaptureGate::HeldInputBounds{.maximumHeldIntents = 64, .stallTimeout = std::chrono::hours(1)});
    FakeTap tap(*gate, process);
    tap.lease = gate->setOrderedInputDeliveryHandler(
        nullptr,
        [&](const RuntimeOrderedInputDelivery& delivery, const std::shared_ptr<EventPostReplayAuthorization>&) {
            if (auto keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
                app.withLock([&](auto& events) {
                    for (const auto& entry : keyboard->deliveries) events.push_back(describe(entry.replay));
                });
            }
            return true;
        },
        [](const RuntimeOrderedInputBarrierResolution&) {});
    gate->activatePublisher(publisher);
    gate->updateTarget(process, publisher);
    // A Tab captured and never taken holds what follows; nothing ever answers the barrier.
    gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    ASSERT_EQ(tap.type(tap.tab()), KeystrokeEventDisposition::consumeAndEmit);

    std::vector<std::string> typed;
    std::thread tapThread([&] {
        for (int index = 0; index < 400; ++index) {
            const char c = static_cast<char>('a' + index % 26);
            const std::string name(1, c);
            auto passes = [](KeystrokeEventDisposition answer) {
                return answer == KeystrokeEventDisposition::passThroughAndEmit ||
                       answer == KeystrokeEventDisposition::passThroughWithoutEmit;
            };
            if (passes(tap.press(tap.character(c)))) app.withLock([&](auto& events) { events.push_back(name); });
            if (passes(tap.release(static_cast<uint16_t>(100 + c)))) {
                app.withLock([&](auto& events) { events.push_back(name + "^"); });
            }
            typed.push_back(name);
            typed.push_back(name + "^");
        }
    });
    tapThread.join();

    // Bounded wait for the delivery thread to hand back what is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.withLock([](auto& events) { return events.size(); }) < typed.size() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(app.withLock([](auto& events) { return events; }), typed);
}

}  // namespace
}  // namespace corvaline::testing
