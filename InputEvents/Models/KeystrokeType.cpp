#include "InputEvents/Models/KeystrokeType.h"

#include "Platform/Core/NoDestructor.h"

namespace corvaline {

const std::set<uint16_t>& KeystrokeType::functionKeyCodes() {
    static const NoDestructor<std::set<uint16_t>> codes(std::set<uint16_t>{
        122, 120, 99, 118, 96, 97, 98, 100, 101, 109,  // F1 to F10
        103, 111, 105, 107, 113, 106, 64, 79, 80, 90,  // F11 to F20
    });
    return *codes;
}

KeystrokeType KeystrokeType::classify(uint16_t keyCode) {
    if (functionKeyCodes().contains(keyCode)) return systemKey();
    using enum NavigationDirection;
    switch (keyCode) {
        case 36:  // return
        case 52:
        case 76:  // keypad enter
            return enter();
        case 48:
            return tab();
        case 51:   // delete
        case 117:  // forward delete
            return backspace();
        case 53:
            return escape();
        case 115:
            return navigation(home);
        case 119:
            return navigation(end);
        case 116:
            return navigation(pageUp);
        case 121:
            return navigation(pageDown);
        case 123:
            return navigation(left);
        case 124:
            return navigation(right);
        case 125:
            return navigation(down);
        case 126:
            return navigation(up);
        default:
            break;
    }
    // Right command, command, shift, caps lock, option, control, right shift, right option,
    // right control, function.
    if (keyCode >= 54 && keyCode <= 63) return modifier();
    return systemKey();
}

std::string_view name(KeystrokeType::NavigationDirection direction) {
    using enum KeystrokeType::NavigationDirection;
    switch (direction) {
        case left: return "left";
        case right: return "right";
        case up: return "up";
        case down: return "down";
        case home: return "home";
        case end: return "end";
        case pageUp: return "pageUp";
        case pageDown: return "pageDown";
    }
    return "";
}

KeystrokeType KeystrokeType::character(std::string text) { return {Character{std::move(text)}}; }

KeystrokeType KeystrokeType::navigation(NavigationDirection direction) { return {Navigation{direction}}; }

KeystrokeType KeystrokeType::backspace() { return {Backspace{}}; }

KeystrokeType KeystrokeType::enter() { return {Enter{}}; }

KeystrokeType KeystrokeType::tab() { return {Tab{}}; }

KeystrokeType KeystrokeType::escape() { return {Escape{}}; }

KeystrokeType KeystrokeType::modifier() { return {Modifier{}}; }

KeystrokeType KeystrokeType::systemKey() { return {SystemKey{}}; }

template class CaseVariant<
    KeystrokeType::Character, KeystrokeType::Navigation, KeystrokeType::Backspace, KeystrokeType::Enter,
    KeystrokeType::Tab, KeystrokeType::Escape, KeystrokeType::Modifier, KeystrokeType::SystemKey>;

}  // namespace corvaline
