// A real tap thread asks for dispositions while the main thread publishes, clears and queries,
// and the delivery queue runs on its own thread.

#include "Tests/Application/Runtime/Pipeline/TabCaptureGate/TabCaptureGateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST(TabCaptureGateTapThread, HammeringFromThreeThreadsKeepsHeldKeysInOrderAndLosesNone) {
    constexpr int32_t process = 5151;
    const std::string publisher = "P";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

    struct Shared {
        // Key-downs the tap emitted into the ordered stream or a delivery emitted, for the main thread.
        std::vector<KeystrokeEvent> stream;
        std::vector<RuntimeOrderedInputBarrierResolution> barriers;
        // Gesture values of replayed character key-downs, in delivery order.
        std::vector<uint64_t> deliveredKeyDowns;
    };
    Locked<Shared> shared;
    std::atomic<bool> tapDone{false};
    std::set<uint64_t> consumedKeyDowns;  // tap thread only until it is joined

    // No test executor: the delivery queue runs on its own thread, on real time. The held-input
    // bounds are not under test here and must not fire on a slow machine.
    auto gate = RuntimeTabCaptureGate::make(
        RuntimeTabCaptureGate::HeldInputBounds{.maximumHeldIntents = 1'000'000, .stallTimeout = std::chrono::hours(1)});
    FakeTap tap(*gate, process);
    tap.lease = gate->setOrderedInputDeliveryHandler(
        nullptr,
        [&](const RuntimeOrderedInputDelivery& delivery, const std::shared_ptr<EventPostReplayAuthorization>&) {
            shared.withLock([&](Shared& state) {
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
            return true;
        },
        [&](const RuntimeOrderedInputBarrierResolution& resolution) {
            shared.withLock([&](Shared& state) { state.barriers.push_back(resolution); });
        });
    gate->activatePublisher(publisher);
    gate->updateTarget(process, publisher);

    std::thread tapThread([&] {
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 100; };
        for (int index = 0; index < 3000 && std::chrono::steady_clock::now() < deadline; ++index) {
            const auto roll = next();
            if (roll < 15) {
                const auto tab = tap.tab();
                const auto answer = tap.press(tab);
                if (answer == KeystrokeEventDisposition::passThroughAndEmit || answer == KeystrokeEventDisposition::consumeAndEmit) {
                    shared.withLock([&](Shared& state) { state.stream.push_back(tab); });
                }
                tap.release(tabKeyCode);
            } else if (roll < 20) {
                tap.pointer(PointerEventPhase::down, static_cast<uint64_t>(index));
                tap.pointer(PointerEventPhase::up, static_cast<uint64_t>(index));
            } else {
                const auto key = tap.character(static_cast<char>('a' + roll % 26));
                auto answer = tap.press(key);
                if (answer == KeystrokeEventDisposition::consumeWithoutEmit) {
                    consumedKeyDowns.insert(tap.lastKeyDownGesture().rawValue);
                }
                if (answer == KeystrokeEventDisposition::passThroughAndEmit) {
                    shared.withLock([&](Shared& state) { state.stream.push_back(key); });
                }
                tap.release(key.keyCode);
            }
        }
        tapDone = true;
    });

    // The main thread: publishes and withdraws captures, draws and clears ghost text, answers
    // barriers and finishes the keys that reached the ordered stream.
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 100; };
    auto serviceOnce = [&] {
        auto [keys, barriers] = shared.withLock([](Shared& state) {
            auto taken = std::make_pair(std::move(state.stream), std::move(state.barriers));
            state.stream.clear();
            state.barriers.clear();
            return taken;
        });
        for (const auto& key : keys) {
            if (gate->shouldProcessSemanticEvent(key)) gate->finishOrderedTextMutation(key);
        }
        for (const auto& barrier : barriers) {
            if (barrier.request.is<RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>()) {
                auto claim = gate->capturePhysicalDisplayClaim();
                gate->commitPhysicalDisplayChange(claim, std::nullopt, publisher, std::nullopt,
                                                  [] { return SuggestionPhysicalDisplayMutationOutcome::empty; });
            }
            gate->resumeOrderedInput(barrier.identifier);
        }
    };
    uint64_t display = 1;
    while (!tapDone && std::chrono::steady_clock::now() < deadline) {
        serviceOnce();
        const auto roll = next();
        if (roll < 30) {
            gate->setVisibleAcceptanceAvailable(acceptanceCapture("bc", SuggestionAcceptanceDispatchReadiness::ready, ++display),
                                                std::nullopt);
        } else if (roll < 55) {
            gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
        } else if (roll < 65) {
            auto claim = gate->capturePhysicalDisplayClaim();
            gate->commitPhysicalDisplayChange(claim, acceptanceCapture("cd", SuggestionAcceptanceDispatchReadiness::ready, ++display),
                                              publisher, std::nullopt,
                                              [] { return SuggestionPhysicalDisplayMutationOutcome::visible; });
        } else if (roll < 75) {
            auto claim = gate->capturePhysicalDisplayClaim();
            gate->commitPhysicalDisplayChange(claim, std::nullopt, publisher, std::nullopt,
                                              [] { return SuggestionPhysicalDisplayMutationOutcome::empty; });
        } else {
            (void)gate->hasCapturedOrBufferedTab();
            (void)gate->hasVisibleAcceptance(process);
            (void)gate->hasOrderedTextMutationInFlight();
        }
        std::this_thread::yield();
    }
    tapThread.join();
    ASSERT_TRUE(tapDone) << "the tap thread did not finish in time";

    // Wind down: nothing more to accept, the display cleared; then wait, bounded, until every
    // held key went out.
    bool settled = false;
    while (std::chrono::steady_clock::now() < deadline) {
        gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
        auto claim = gate->capturePhysicalDisplayClaim();
        gate->commitPhysicalDisplayChange(claim, std::nullopt, publisher, std::nullopt,
                                          [] { return SuggestionPhysicalDisplayMutationOutcome::empty; });
        serviceOnce();
        const size_t delivered = shared.withLock([](Shared& state) { return state.deliveredKeyDowns.size(); });
        if (delivered == consumedKeyDowns.size() && !gate->hasOrderedTextMutationInFlight() &&
            !gate->hasCapturedOrBufferedTab()) {
            settled = true;
            break;
        }
        std::this_thread::yield();
    }
    ASSERT_TRUE(settled) << "held keys were not all delivered in time";

    const auto delivered = shared.withLock([](Shared& state) { return state.deliveredKeyDowns; });
    for (size_t index = 1; index < delivered.size(); ++index) {
        EXPECT_LT(delivered[index - 1], delivered[index]) << "delivered out of arrival order at " << index;
    }
    EXPECT_EQ(std::set<uint64_t>(delivered.begin(), delivered.end()), consumedKeyDowns)
        << "every held key goes out exactly once";
    // Nothing is held any more: a key goes straight to the app.
    EXPECT_EQ(tap.type(tap.character('z')), KeystrokeEventDisposition::passThroughAndEmit);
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
