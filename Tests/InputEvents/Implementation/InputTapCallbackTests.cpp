#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Implementation/InputTapBridge.h"
#include "InputEvents/Implementation/InputTapCallbackWrapper.h"
#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include "Tests/InputEvents/Implementation/TapTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using testing::BridgeRecorder;
using Disposition = KeystrokeEventDisposition;
using TextFence = HostTextMutationCaptureFence;

// MARK: Gesture tracking

TEST(KeyboardGestureTracker, GroupsKeysIntoGesturesFromPressToRelease) {
    struct Step {
        const char* what;
        uint16_t keyCode;
        KeyboardEventPhase phase;
        bool requiresHIDReplay;
        std::optional<bool> modifierIsActive;
        uint64_t id;
        bool closes;
        bool hid;
    };
    using Phase = KeyboardEventPhase;
    const std::vector<Step> steps{
        {"a press opens", 4, Phase::keyDown(false), false, std::nullopt, 1, false, false},
        {"its autorepeat joins it", 4, Phase::keyDown(true), true, std::nullopt, 1, false, false},
        {"its release closes it with its own flag", 4, Phase::keyUp(), true, std::nullopt, 1, true, false},
        {"a release without a press stands alone", 4, Phase::keyUp(), true, std::nullopt, 2, true, true},
        {"Command-Tab opens needing HID", 48, Phase::keyDown(false), true, std::nullopt, 3, false, true},
        {"and its release keeps that", 48, Phase::keyUp(), false, std::nullopt, 3, true, true},
        {"an autorepeat without a press opens", 7, Phase::keyDown(true), false, std::nullopt, 4, false, false},
        {"shift goes down", 56, Phase::flagsChanged(), false, true, 5, false, true},
        {"shift comes up", 56, Phase::flagsChanged(), false, false, 5, true, true},
        {"caps lock is a gesture of its own", 57, Phase::flagsChanged(), false, std::nullopt, 6, true, true},
        {"each time", 57, Phase::flagsChanged(), false, std::nullopt, 7, true, true},
        {"a release never seen going down", 58, Phase::flagsChanged(), false, false, 8, true, true},
        {"a second press replaces the open one", 7, Phase::keyDown(false), false, std::nullopt, 9, false, false},
        {"and its release closes the new one", 7, Phase::keyUp(), false, std::nullopt, 9, true, false},
    };
    KeyboardGestureTracker tracker;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        auto tracked = tracker.track(step.keyCode, step.phase, step.requiresHIDReplay, step.modifierIsActive);
        EXPECT_EQ(tracked, (KeyboardGestureTracker::Tracked{
                               .id = {.sourceIdentifier = tracker.sourceIdentifier(), .rawValue = step.id},
                               .closesGesture = step.closes,
                               .requiresHIDReplay = step.hid}));
    }

    tracker.track(4, KeyboardEventPhase::keyDown(false), false, std::nullopt);
    tracker.forgetActiveGestures();
    EXPECT_EQ(tracker.track(4, KeyboardEventPhase::keyUp(), false, std::nullopt).id.rawValue, 11u);
}

TEST(KeyboardGestureTracker, TrackersOfOneProcessHaveDistinctSources) {
    KeyboardGestureTracker first;
    KeyboardGestureTracker second;
    EXPECT_NE(first.sourceIdentifier(), 0u);
    EXPECT_EQ(second.sourceIdentifier(), first.sourceIdentifier() + 1);
}

// MARK: Rules

TEST(InputTapBridgeRules, AModifierIsActiveWhenItsDeviceBitIsSet) {
    const std::vector<std::tuple<uint16_t, uint64_t, std::optional<bool>>> cases{
        {54, EventFlag::rightCommand, true},
        {54, EventFlag::leftCommand, false},
        {55, EventFlag::leftCommand, true},
        {56, EventFlag::leftShift, true},
        {56, EventFlag::rightShift, false},
        {57, 0xFFFFFF, std::nullopt},
        {58, EventFlag::leftOption, true},
        {59, EventFlag::leftControl, true},
        {60, EventFlag::rightShift, true},
        {61, EventFlag::rightOption, true},
        {62, EventFlag::rightControl, true},
        {63, EventFlag::function, true},
        {63, EventFlag::shift, false},
        {4, 0xFFFFFF, std::nullopt},
    };
    for (const auto& [keyCode, flags, expected] : cases) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ(InputTapBridge::modifierKeyIsActive(keyCode, flags), expected);
    }
}

TEST(InputTapBridgeRules, SystemShortcutsAreReplayedAtTheHIDLevel) {
    const uint64_t command = EventFlag::command;
    struct Case {
        uint16_t keyCode;
        uint64_t flags;
        std::u16string characters;
        bool keyDown;
        bool keyUp;
    };
    const std::vector<Case> cases{
        {49, command, u" ", true, true},
        {49, 0, u" ", false, false},
        {20, command | EventFlag::shift, u"#", true, true},
        {21, command, u"4", false, false},
        {12, command | EventFlag::control, u"q", true, true},
        // Control makes the key produce a control character, or no text at all: the key-down
        // is then not a character, yet the shortcut is the same as its key-up says.
        {12, command | EventFlag::control, u"\u0011", true, true},
        {49, command, u"", true, true},
        {12, command, u"q", false, false},
        {123, EventFlag::control, u"", true, true},
        {125, 0, u"", false, false},
        {48, command, u"", true, true},
        {48, 0, u"", false, false},
        {53, command | EventFlag::option, u"", true, true},
        {53, command, u"", false, false},
        {36, command, u"\r", false, false},
        {4, command, u"h", false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.keyCode);
        auto keystroke = KeystrokeEvent::from(testing::keyDown(testCase.keyCode, testCase.flags, testCase.characters));
        ASSERT_TRUE(keystroke);
        EXPECT_EQ(InputTapBridge::keyDownRequiresHIDReplay(*keystroke), testCase.keyDown);
        EXPECT_EQ(InputTapBridge::keyUpRequiresHIDReplay(testCase.keyCode, testCase.flags), testCase.keyUp);
    }
}

// MARK: Through the tap

class InputTapCallbackTest : public testing::TapTest {
protected:
    // Starts a bridge whose provider answers `answer` for every key event.
    void start(BridgeRecorder::Answer answer = nullptr) {
        bridge = std::make_shared<InputTapBridge>(tracker, authorization);
        recorder.install(*bridge, std::move(answer));
        bridge->start();
    }
    ~InputTapCallbackTest() override {
        if (bridge) {
            EXPECT_TRUE(bridge->stop());
        }
    }

    std::shared_ptr<KeyboardGestureTracker> tracker = std::make_shared<KeyboardGestureTracker>();
    BridgeRecorder recorder;
    std::shared_ptr<InputTapBridge> bridge;
};

TEST_F(InputTapCallbackTest, HoldingAKeyIsOneGestureUntilItsRelease) {
    start();
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h"));
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h", true));
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h", true));
    ASSERT_TRUE(SimulatedHIDSource::keyUp(4, 0, u"h"));
    // A key-up whose key-down was never seen.
    ASSERT_TRUE(SimulatedHIDSource::keyUp(7));

    auto captures = recorder.captures();
    ASSERT_EQ(captures.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(captures[i].replay.gestureID, captures[0].replay.gestureID);
        EXPECT_EQ(captures[i].replay.closesGesture, i == 3);
        EXPECT_EQ(captures[i].semanticKeyDown.has_value(), i < 3);
        EXPECT_EQ(captures[i].replay.targetProcessIdentifier, front);
    }
    EXPECT_EQ(captures[1].replay.phase, KeyboardEventPhase::keyDown(true));
    EXPECT_NE(captures[4].replay.gestureID, captures[0].replay.gestureID);
    EXPECT_TRUE(captures[4].replay.closesGesture);
    // Key-downs reach the stream; key-ups carry no keystroke.
    EXPECT_EQ(recorder.keystrokes().size(), 3u);
    // The stored copy is the event as it was captured.
    auto copy = Event::fromData(captures[0].replay.eventData);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->unicodeString(), u"h");
}

TEST_F(InputTapCallbackTest, AConsumedCommandTabCarriesHIDReplayThroughItsGesture) {
    start([](const KeyboardEventCapture& capture) {
        return capture.replay.keyCode == 48 ? Disposition::consumeWithoutEmit : Disposition::passThroughAndEmit;
    });
    ASSERT_TRUE(SimulatedHIDSource::keyDown(48, EventFlag::command));
    // Command released first: the key-up alone would not need the HID level.
    ASSERT_TRUE(SimulatedHIDSource::keyUp(48, 0));

    auto captures = recorder.captures();
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_TRUE(captures[0].replay.requiresHIDReplay);
    EXPECT_TRUE(captures[1].replay.requiresHIDReplay);
    EXPECT_TRUE(captures[1].replay.closesGesture);
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(recorder.keystrokes().empty());
}

TEST_F(InputTapCallbackTest, ShiftPressAndReleaseShareAGestureAndCapsLockDoesNot) {
    start();
    ASSERT_TRUE(SimulatedHIDSource::flagsChanged(56, EventFlag::shift | EventFlag::leftShift));
    ASSERT_TRUE(SimulatedHIDSource::flagsChanged(56, 0));
    ASSERT_TRUE(SimulatedHIDSource::flagsChanged(57, EventFlag::capsLock));
    ASSERT_TRUE(SimulatedHIDSource::flagsChanged(57, 0));

    auto captures = recorder.captures();
    ASSERT_EQ(captures.size(), 4u);
    EXPECT_EQ(captures[0].replay.gestureID, captures[1].replay.gestureID);
    EXPECT_FALSE(captures[0].replay.closesGesture);
    EXPECT_TRUE(captures[1].replay.closesGesture);
    EXPECT_NE(captures[2].replay.gestureID, captures[3].replay.gestureID);
    EXPECT_TRUE(captures[2].replay.closesGesture && captures[3].replay.closesGesture);
    for (const auto& capture : captures) {
        EXPECT_TRUE(capture.replay.requiresHIDReplay);
        EXPECT_EQ(capture.replay.phase, KeyboardEventPhase::flagsChanged());
    }
    EXPECT_TRUE(recorder.keystrokes().empty());
}

TEST_F(InputTapCallbackTest, AChangedImageDeniesCaptureForgetsGesturesAndLetsKeysThrough) {
    start([](const KeyboardEventCapture&) { return Disposition::consumeWithoutEmit; });
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h"));
    ASSERT_EQ(recorder.captures().size(), 1u);

    imageValid = false;
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7, 0, u"x"));
    // Never consumed without authorization, and still emitted.
    EXPECT_EQ(recorder.captures().size(), 1u);
    ASSERT_EQ(recorder.keystrokes().size(), 1u);
    EXPECT_EQ(recorder.keystrokes()[0].characters, "x");
    ASSERT_EQ(delivered().size(), 1u);
    EXPECT_EQ(delivered()[0].integerField(EventField::keyCode), 7);
    // The consumed key's gesture is gone: its release would stand alone.
    auto release = tracker->track(4, KeyboardEventPhase::keyUp(), false, std::nullopt);
    EXPECT_NE(release.id, recorder.captures()[0].replay.gestureID);
}

TEST_F(InputTapCallbackTest, AnEventThatCannotBeKeptIsNeverConsumed) {
    start([](const KeyboardEventCapture&) { return Disposition::consumeWithoutEmit; });
    auto event = testing::keyDown(4, 0, u"h");
    event.setRefusesSerialization(true);
    ASSERT_TRUE(SimulatedHIDSource::post(event));
    EXPECT_TRUE(recorder.captures().empty());
    EXPECT_EQ(recorder.keystrokes().size(), 1u);
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(InputTapCallbackTest, TheFencesFollowEachDisposition) {
    struct Case {
        Disposition disposition;
        bool delivered;
        std::optional<uint64_t> hostDelivery;
        std::optional<uint64_t> runtimeResolution;
    };
    const std::vector<Case> cases{
        // Emitted: the runtime resolves it once it has processed the keystroke.
        {Disposition::passThroughAndEmit, true, 1, std::nullopt},
        {Disposition::passThroughWithoutEmit, true, 1, 1},
        // Consumed: settled by its replay or its drop, later.
        {Disposition::consumeAndEmit, false, std::nullopt, std::nullopt},
        {Disposition::consumeWithoutEmit, false, std::nullopt, std::nullopt},
    };
    auto answer = std::make_shared<std::atomic<Disposition>>(Disposition::passThroughAndEmit);
    start([answer](const KeyboardEventCapture&) { return answer->load(); });
    for (const auto& testCase : cases) {
        SCOPED_TRACE(name(testCase.disposition));
        int32_t process = testing::freshProcessIdentifier();
        system.setFrontProcess(process);
        *answer = testCase.disposition;
        ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h"));

        EXPECT_EQ(system.deliveredEvents(process).size(), testCase.delivered ? 1u : 0u);
        EXPECT_EQ(TextFence::latestGeneration(process), 1u);
        EXPECT_EQ(TextFence::latestHostDeliveryGeneration(process), testCase.hostDelivery);
        EXPECT_EQ(TextFence::latestRuntimeResolutionGeneration(process), testCase.runtimeResolution);
        // Whatever the answer, the captured key-down has had its disposition decided.
        EXPECT_TRUE(HostPhysicalInputCaptureFence::snapshot(process).isSettled());
        EXPECT_EQ(HostPhysicalInputCaptureFence::snapshot(process).processCapturedGeneration, 1u);
    }
}

// A tap's end can come inside one of its own handlers (the bridge's last reference goes there),
// and it then closes admission while that callback holds the lifecycle lock.
TEST_F(InputTapCallbackTest, ClosingAdmissionFromInsideACallbackNeitherRetakesTheLockNorWaitsForItself) {
    auto owner = std::make_shared<InputTapBridge>(tracker, authorization);
    auto context = std::make_shared<InputTapBridge::CallbackWrapper>(owner, tracker, authorization);
    std::optional<bool> quiesced;
    recorder.install(*owner, [&](const KeyboardEventCapture&) {
        // A wait for itself would last the whole limit and answer false.
        quiesced = context->closeAdmission(testing::waitLimit);
        return Disposition::consumeWithoutEmit;
    });
    ASSERT_TRUE(authorization->beginCaptureSession().is<EventPostAccessStatus::Available>());

    auto first = InputTapBridge::tapCallback(EventType::keyDown, testing::keyDown(4, 0, u"h"), context.get());
    EXPECT_FALSE(first) << "the callback went on to its answer";
    EXPECT_EQ(quiesced, true) << "no callback but the caller's own was in flight";

    // Closed: the next event passes untouched, unseen by the provider.
    auto second = InputTapBridge::tapCallback(EventType::keyDown, testing::keyDown(7, 0, u"x"), context.get());
    EXPECT_TRUE(second);
    EXPECT_EQ(recorder.captures().size(), 1u);
    // And a close from outside finds nothing in flight.
    EXPECT_TRUE(context->closeAdmission(std::chrono::nanoseconds(0)));
}

}  // namespace
}  // namespace corvaline
