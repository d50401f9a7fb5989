// Which keys are refresh triggers instead of text input, and after which keys the host is
// expected to move the keyboard focus.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefreshTrigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr auto shift = KeyboardModifierFlags::shift;
constexpr auto control = KeyboardModifierFlags::control;
constexpr auto option = KeyboardModifierFlags::option;
constexpr auto command = KeyboardModifierFlags::command;
constexpr auto function = KeyboardModifierFlags::function;
constexpr KeyboardModifierFlags none{};

KeystrokeEvent keystroke(KeystrokeType type, KeyboardModifierFlags modifiers, uint16_t keyCode = 0) {
    KeystrokeEvent event;
    if (const auto* character = type.as<KeystrokeType::Character>()) event.characters = character->text;
    event.type = std::move(type);
    event.modifiers = modifiers;
    event.keyCode = keyCode;
    return event;
}
KeystrokeEvent character(std::string text, KeyboardModifierFlags modifiers) {
    return keystroke(KeystrokeType::character(std::move(text)), modifiers);
}
KeystrokeEvent navigation(uint16_t keyCode, KeyboardModifierFlags modifiers) {
    return keystroke(KeystrokeType::navigation(KeystrokeType::NavigationDirection::left), modifiers, keyCode);
}

struct Case {
    std::string what;
    KeystrokeEvent event;
    bool refresh;
    bool focusMoves;
};

TEST(RuntimeSurfaceProofRefreshTrigger, ClassifiesKeysAsTheTableSays) {
    const std::vector<Case> cases{
        {"Command-Plus", character("+", command), true, false},
        {"Command-Shift-Equals typing +", character("+", command | shift), true, false},
        {"Command-Minus", character("-", command), true, false},
        {"Command-Control-Minus", character("-", command | control), false, false},
        {"Option-Command-Minus", character("-", command | option), true, false},
        {"Command-0", character("0", command), true, false},
        {"Command-1", character("1", command), false, true},
        {"Command-9", character("9", command), false, true},
        {"Minus without Command", character("-", none), false, false},
        {"a system key", keystroke(KeystrokeType::systemKey(), function, 122), true, false},
        {"Command-T", character("t", command), false, false},
        {"Command-Shift-T typing t", character("t", command | shift), false, true},
        {"Command-Shift-T typing T", character("T", command | shift), false, true},
        {"Command-Option-T", character("t", command | option | shift), false, false},
        {"Command-R", character("r", command), false, true},
        {"Command-Control-R", character("r", command | control), false, false},
        {"Command-Shift-R", character("R", command | shift), false, true},
        {"Command-W", character("w", command), false, true},
        {"Command-grave", character("`", command), false, true},
        {"Command-brace", character("}", command), false, true},
        {"Command-rr is not a key", character("rr", command), false, false},
        {"Command-V", character("v", command), false, false},
        {"Tab", keystroke(KeystrokeType::tab(), none, 48), false, true},
        {"Shift-Tab", keystroke(KeystrokeType::tab(), shift, 48), false, true},
        {"Control-Tab", keystroke(KeystrokeType::tab(), control, 48), false, true},
        {"Option-Tab", keystroke(KeystrokeType::tab(), option, 48), false, false},
        {"Command-Tab", keystroke(KeystrokeType::tab(), command, 48), false, false},
        {"Fn-Tab", keystroke(KeystrokeType::tab(), function, 48), false, false},
        {"Control-Page-Down", navigation(121, control), false, true},
        {"Control-Page-Up", navigation(116, control | shift), false, true},
        {"Page Down", navigation(121, none), false, false},
        {"Command-Option-Left", navigation(123, command | option), false, true},
        {"Command-Option-Right", navigation(124, command | option | shift), false, true},
        {"Command-Left", navigation(123, command), false, false},
        {"Command-Option-Up", navigation(126, command | option), false, false},
        {"Backspace", keystroke(KeystrokeType::backspace(), command, 51), false, false},
        {"Escape", keystroke(KeystrokeType::escape(), none, 53), false, false},
    };
    for (const auto& c : cases) {
        const auto reason = RuntimeSurfaceProofRefreshTrigger::reason(c.event);
        EXPECT_EQ(reason.has_value(), c.refresh) << c.what;
        if (reason) {
            EXPECT_EQ(*reason, RuntimeSurfaceProofRefreshReason::nonTextKeyCommand) << c.what;
        }
        EXPECT_EQ(RuntimeSurfaceProofRefreshTrigger::requiresPostFocusBoundaryAcquisition(c.event), c.focusMoves) << c.what;
    }
}

}  // namespace
}  // namespace corvaline
