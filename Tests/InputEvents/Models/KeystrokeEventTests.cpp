#include "InputEvents/Models/KeystrokeEvent.h"

#include "InputEvents/Implementation/EventTapKeystrokeDecoder.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Tests/InputEvents/InputEventsTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;
using testing::freshProcessIdentifier;
using testing::keyDown;
using Nav = KeystrokeType::NavigationDirection;

constexpr uint64_t command = EventFlag::command;
constexpr uint64_t shift = EventFlag::shift;
constexpr uint64_t control = EventFlag::control;
constexpr uint64_t option = EventFlag::option;

struct DecodeCase {
    const char* what;
    uint16_t keyCode;
    uint64_t flags;
    std::u16string characters;
    KeystrokeType type;
    bool isMutation;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

std::string caseName(const ::testing::TestParamInfo<DecodeCase>& info) {
    std::string name;
    bool upper = true;
    for (char letter : std::string_view(info.param.what)) {
        if (!std::isalnum(static_cast<unsigned char>(letter))) {
            upper = true;
            continue;
        }
        name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) : letter);
        upper = false;
    }
    return name;
}

class KeystrokeDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeystrokeDecoding, ClassifiesTheKeyAndRecordsMutationsForTheTarget) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.what);
    int32_t process = freshProcessIdentifier();
    auto keystroke = KeystrokeEvent::from(keyDown(c.keyCode, c.flags, c.characters, process));
    ASSERT_TRUE(keystroke);
    EXPECT_EQ(keystroke->type, c.type);
    EXPECT_EQ(keystroke->keyCode, c.keyCode);
    EXPECT_EQ(keystroke->isGenericHostTextMutation(), c.isMutation);
    EXPECT_EQ(keystroke->targetProcessIdentifier, process);
    // Only a mutation addressed to a known process takes a generation.
    EXPECT_EQ(keystroke->hostTextMutationGeneration, c.isMutation ? std::optional<uint64_t>(1) : std::nullopt);
    EXPECT_EQ(HostTextMutationCaptureFence::latestGeneration(process),
              c.isMutation ? std::optional<uint64_t>(1) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeystrokeDecoding,
    ::testing::Values(
        DecodeCase{"h", 4, 0, u"h", KeystrokeType::character("h"), true},
        DecodeCase{"space", 49, 0, u" ", KeystrokeType::character(" "), true},
        DecodeCase{"shifted with option", 0, shift | option, u"Å", KeystrokeType::character("Å"), true},
        DecodeCase{"emoji from an input method", 0, 0, u"😀", KeystrokeType::character("😀"), true},
        DecodeCase{"paste", 9, command, u"v", KeystrokeType::character("v"), true},
        DecodeCase{"paste and match style", 9, command | shift, u"V", KeystrokeType::character("V"), true},
        DecodeCase{"cut", 7, command, u"x", KeystrokeType::character("x"), true},
        DecodeCase{"undo", 6, command, u"z", KeystrokeType::character("z"), true},
        DecodeCase{"copy", 8, command, u"c", KeystrokeType::character("c"), false},
        DecodeCase{"control with a letter", 0, control, u"a", KeystrokeType::character("a"), false},
        DecodeCase{"control producing a control character", 12, control, u"\u0011", KeystrokeType::systemKey(), false},
        DecodeCase{"F5 with its private-use glyph", 96, 0, u"\uF708", KeystrokeType::systemKey(), false},
        DecodeCase{"F1 without text", 122, 0, u"", KeystrokeType::systemKey(), false},
        DecodeCase{"a key without text", 4, 0, u"", KeystrokeType::systemKey(), false},
        DecodeCase{"caps lock", 57, 0, u"", KeystrokeType::modifier(), false},
        DecodeCase{"right shift", 60, 0, u"", KeystrokeType::modifier(), false},
        DecodeCase{"delete", 51, 0, u"\u007F", KeystrokeType::backspace(), true},
        DecodeCase{"delete with command", 51, command, u"\u007F", KeystrokeType::backspace(), true},
        DecodeCase{"delete with control", 51, control, u"\u007F", KeystrokeType::backspace(), false},
        DecodeCase{"forward delete", 117, 0, u"\uF728", KeystrokeType::backspace(), true},
        DecodeCase{"return", 36, 0, u"\r", KeystrokeType::enter(), true},
        DecodeCase{"return with shift", 36, shift, u"\r", KeystrokeType::enter(), true},
        DecodeCase{"return with command", 36, command, u"\r", KeystrokeType::enter(), false},
        DecodeCase{"return with control", 36, control, u"\r", KeystrokeType::enter(), false},
        DecodeCase{"keypad enter", 76, 0, u"\u0003", KeystrokeType::enter(), true},
        DecodeCase{"enter 52", 52, 0, u"\u0003", KeystrokeType::enter(), true},
        DecodeCase{"tab", 48, 0, u"\t", KeystrokeType::tab(), false},
        DecodeCase{"escape", 53, 0, u"\u001B", KeystrokeType::escape(), false},
        DecodeCase{"left", 123, 0, u"\uF702", KeystrokeType::navigation(Nav::left), false},
        DecodeCase{"right", 124, shift, u"\uF703", KeystrokeType::navigation(Nav::right), false},
        DecodeCase{"down", 125, 0, u"", KeystrokeType::navigation(Nav::down), false},
        DecodeCase{"up", 126, 0, u"", KeystrokeType::navigation(Nav::up), false},
        DecodeCase{"home", 115, 0, u"", KeystrokeType::navigation(Nav::home), false},
        DecodeCase{"end", 119, 0, u"", KeystrokeType::navigation(Nav::end), false},
        DecodeCase{"page up", 116, 0, u"", KeystrokeType::navigation(Nav::pageUp), false},
        DecodeCase{"page down", 121, 0, u"", KeystrokeType::navigation(Nav::pageDown), false}),
    caseName);

TEST(KeystrokeTypeClassify, GivesEveryFunctionKeySystemKeyAndNothingACharacter) {
    EXPECT_EQ(KeystrokeType::functionKeyCodes(),
              (std::set<uint16_t>{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107,
                                  113, 106, 64, 79, 80, 90}));
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        auto type = KeystrokeType::classify(static_cast<uint16_t>(code));
        EXPECT_FALSE(type.is<KeystrokeType::Character>()) << code;
        if (KeystrokeType::functionKeyCodes().contains(static_cast<uint16_t>(code))) {
            EXPECT_EQ(type, KeystrokeType::systemKey()) << code;
        }
    }
    for (uint16_t code = 54; code <= 63; ++code) {
        EXPECT_EQ(KeystrokeType::classify(code), KeystrokeType::modifier()) << code;
    }
}

TEST(KeystrokeDecodingFields, CopiesOnlyTheEightModifierBits) {
    uint64_t everything = EventFlag::modifierMask | EventFlag::leftShift | EventFlag::rightCommand |
                          EventFlag::rightControl | EventFlag::nonCoalesced | (uint64_t{1} << 30);
    auto keystroke = KeystrokeEvent::from(keyDown(4, everything, u"h"));
    ASSERT_TRUE(keystroke);
    EXPECT_EQ(keystroke->modifiers.rawValue, 0x00FF0000u);
    EXPECT_EQ(EventTapKeystrokeDecoder::modifierFlags(EventFlag::function | EventFlag::leftControl),
              KeyboardModifierFlags::function);
    EXPECT_TRUE(KeystrokeEvent::from(keyDown(4, EventFlag::capsLock, u"H"))
                    ->modifiers.contains(KeyboardModifierFlags::capsLock));
}

TEST(KeystrokeDecodingFields, ReadsAutorepeatTextAndTimes) {
    Event held = keyDown(4, 0, u"h");
    held.setIntegerField(EventField::keyboardAutorepeat, 1);
    auto repeat = KeystrokeEvent::from(held);
    ASSERT_TRUE(repeat);
    EXPECT_TRUE(repeat->isAutorepeat);
    EXPECT_EQ(repeat->characters, "h");
    EXPECT_TRUE(repeat->capturedUptimeNanoseconds);
    EXPECT_EQ(repeat->sourceTimestampUptimeNanoseconds, held.timestamp());
    EXPECT_GT(repeat->timestamp, 600'000'000.0);  // after 2020, counted from 2001
    EXPECT_TRUE(repeat->hostFocusBoundarySnapshot);

    auto silent = KeystrokeEvent::from(keyDown(57, 0, u""));
    EXPECT_FALSE(silent->isAutorepeat);
    EXPECT_FALSE(silent->characters);

    Event untimed = keyDown(4, 0, u"h");
    untimed.setTimestamp(0);
    EXPECT_FALSE(KeystrokeEvent::from(untimed)->sourceTimestampUptimeNanoseconds);
}

TEST(KeystrokeDecodingFields, DecodesKeyUpsAndFlagsChangesButNoOtherEvent) {
    EXPECT_TRUE(KeystrokeEvent::from(Event::keyboard(EventType::keyUp, 4)));
    EXPECT_TRUE(KeystrokeEvent::from(Event::keyboard(EventType::flagsChanged, 56, EventFlag::shift)));
    EXPECT_FALSE(KeystrokeEvent::from(Event::mouse(EventType::leftMouseDown, {})));
    EXPECT_FALSE(KeystrokeEvent::from(Event::tapDisabled(EventType::tapDisabledByTimeout)));
}

TEST(KeystrokeTargetProcess, ANonPositiveTargetIsNoneAndTakesNoGeneration) {
    auto before = HostFocusBoundaryCaptureFence::snapshot(0);
    for (int64_t target : {int64_t{0}, int64_t{-1}, int64_t{1} << 40}) {
        Event typing = keyDown(4, 0, u"h");
        typing.setIntegerField(EventField::targetProcessIdentifier, target);
        auto keystroke = KeystrokeEvent::from(typing);
        ASSERT_TRUE(keystroke);
        EXPECT_TRUE(keystroke->isGenericHostTextMutation());
        EXPECT_FALSE(keystroke->targetProcessIdentifier) << target;
        EXPECT_FALSE(keystroke->hostTextMutationGeneration) << target;
        // The snapshot is process 0's.
        EXPECT_EQ(keystroke->hostFocusBoundarySnapshot->processGeneration, 0u);
        EXPECT_GE(keystroke->hostFocusBoundarySnapshot->globalGeneration, before.globalGeneration);
    }
}

TEST(KeystrokeTargetProcess, MutationsOfOneProcessTakeConsecutiveGenerations) {
    int32_t process = freshProcessIdentifier();
    int32_t other = freshProcessIdentifier();
    HostFocusBoundaryCaptureFence::recordBoundary(process);
    std::vector<std::optional<uint64_t>> generations;
    for (const auto& [code, text, target] :
         std::vector<std::tuple<uint16_t, std::u16string, int32_t>>{
             {4, u"h", process}, {123, u"", process}, {34, u"i", process}, {4, u"h", other}, {51, u"\u007F", process}}) {
        generations.push_back(KeystrokeEvent::from(keyDown(code, 0, text, target))->hostTextMutationGeneration);
    }
    EXPECT_EQ(generations, (std::vector<std::optional<uint64_t>>{1, std::nullopt, 2, 1, 3}));
    EXPECT_EQ(HostTextMutationCaptureFence::latestGeneration(process), 3u);

    auto keystroke = KeystrokeEvent::from(keyDown(4, 0, u"h", process));
    EXPECT_EQ(keystroke->hostFocusBoundarySnapshot, HostFocusBoundaryCaptureFence::snapshot(process));
    EXPECT_EQ(keystroke->hostFocusBoundarySnapshot->processGeneration, 1u);
}

// MARK: Key text

TEST(KeystrokeCharacters, ReadsTheWholeStringEvenPastThirtyTwoUnits) {
    // A surrogate pair straddling units 32 and 33 must arrive whole.
    std::u16string straddling(31, u'a');
    straddling += u"😀tail";
    auto keystroke = KeystrokeEvent::from(keyDown(0, 0, straddling));
    ASSERT_TRUE(keystroke);
    EXPECT_EQ(keystroke->characters, std::string(31, 'a') + "😀tail");
    EXPECT_EQ(keystroke->type, KeystrokeType::character(std::string(31, 'a') + "😀tail"));

    std::u16string exactly(32, u'b');
    EXPECT_EQ(EventTapKeystrokeDecoder::characters(keyDown(0, 0, exactly)), std::string(32, 'b'));
    std::u16string longer(500, u'é');
    auto text = EventTapKeystrokeDecoder::characters(keyDown(0, 0, longer));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 1000u);
}

TEST(KeystrokeCharacters, ALoneSurrogateInTheEventReadsAsReplacement) {
    std::u16string broken = u"a";
    broken += u'\xD83D';
    EXPECT_EQ(EventTapKeystrokeDecoder::characters(keyDown(0, 0, broken)), "a\uFFFD");
}

TEST(KeystrokeCharacters, UserTextHasNoControlOrPrivateUseScalar) {
    struct Case {
        const char* text;
        bool isUserText;
    };
    for (const auto& [text, expected] : std::vector<Case>{
             {"a", true}, {"é", true}, {"😀", true}, {"日本", true}, {" ", true}, {"\u200B", true},  // format, not control
             {"\u00A0", true},
             {"\x11", false},
             {"\n", false},
             {"\t", false},
             {"\x7F", false},
             {"\u0085", false},
             {"a\x01", false},
             {"\uF708", false},
             {"\uE000", false},
             {"\U000F0000", false},
             {"\U0010FFFD", false}}) {
        EXPECT_EQ(EventTapKeystrokeDecoder::isUserText(text), expected) << text;
    }
}

// MARK: Timing

class KeystrokeTiming : public ::testing::Test {
protected:
    void TearDown() override { eventservices::SimulatedEventHost::shared().reset(); }
};

TEST_F(KeystrokeTiming, ConvertsTimestampsWithTheMachineTimebase) {
    auto& host = eventservices::SimulatedEventHost::shared();
    EXPECT_EQ(CGEventTiming::uptimeNanoseconds(1000), 1000u);
    EXPECT_FALSE(CGEventTiming::uptimeNanoseconds(0));
    host.setMachineTimebase(eventservices::MachineTimebase{125, 3});
    EXPECT_EQ(CGEventTiming::uptimeNanoseconds(1000), 41666u);  // truncated
    host.setMachineTimebase(eventservices::MachineTimebase{UINT32_MAX, 1});
    EXPECT_FALSE(CGEventTiming::uptimeNanoseconds(UINT64_MAX));
    host.setMachineTimebase(eventservices::MachineTimebase{1, 0});
    EXPECT_FALSE(CGEventTiming::uptimeNanoseconds(1000));
    host.setMachineTimebase(std::nullopt);
    EXPECT_FALSE(CGEventTiming::uptimeNanoseconds(1000));
}

TEST(KeystrokeTapDelay, MeasuresOnlyPlausibleDelays) {
    struct Case {
        std::optional<uint64_t> source;
        std::optional<uint64_t> captured;
        std::optional<double> delay;
    };
    for (const auto& [source, captured, delay] : std::vector<Case>{
             {1'000'000, 3'500'000, 2.5},
             {5, 5, 0.0},
             {0, 60'000'000'000, 60000.0},
             {0, 60'000'000'001, std::nullopt},
             {3'500'000, 1'000'000, std::nullopt},
             {std::nullopt, 1, std::nullopt},
             {1, std::nullopt, std::nullopt}}) {
        KeystrokeEvent keystroke;
        keystroke.sourceTimestampUptimeNanoseconds = source;
        keystroke.capturedUptimeNanoseconds = captured;
        EXPECT_EQ(keystroke.tapDeliveryDelayMs(), delay);
    }
}

TEST(KeystrokeMutationRule, IgnoresShiftOptionCapsLockAndFunction) {
    auto noise = KeyboardModifierFlags::shift | KeyboardModifierFlags::option |
                 KeyboardModifierFlags::capsLock | KeyboardModifierFlags::function |
                 KeyboardModifierFlags::numericPad | KeyboardModifierFlags::help;
    EXPECT_TRUE(KeystrokeEvent::isGenericHostTextMutation(KeystrokeType::character("a"), noise));
    EXPECT_TRUE(KeystrokeEvent::isGenericHostTextMutation(KeystrokeType::backspace(), noise));
    EXPECT_TRUE(KeystrokeEvent::isGenericHostTextMutation(KeystrokeType::enter(), noise));
    EXPECT_TRUE(KeystrokeEvent::isGenericHostTextMutation(
        KeystrokeType::character("Z"), noise | KeyboardModifierFlags::command));
    EXPECT_FALSE(KeystrokeEvent::isGenericHostTextMutation(
        KeystrokeType::character("vv"), KeyboardModifierFlags::command));
    EXPECT_FALSE(KeystrokeEvent::isGenericHostTextMutation(
        KeystrokeType::character("v"), KeyboardModifierFlags::command | KeyboardModifierFlags::control));
    for (const auto& type : {KeystrokeType::tab(), KeystrokeType::escape(), KeystrokeType::modifier(),
                             KeystrokeType::systemKey(), KeystrokeType::navigation(Nav::left)}) {
        EXPECT_FALSE(KeystrokeEvent::isGenericHostTextMutation(type, {}));
    }
}

}  // namespace
}  // namespace corvaline
