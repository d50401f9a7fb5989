#pragma once

// The current keyboard layout: the characters a key code types, ignoring modifiers. It starts as
// the simulated keyboard's US layout; tests switch keys (a layout that puts "v" elsewhere) and
// the simulated desktop goes back to US on reset. Any thread may ask.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvaline::eventservices {

class KeyboardLayout final {
public:
    KeyboardLayout() = delete;

    // Absent for a key that types nothing.
    static std::optional<std::u16string> charactersIgnoringModifiers(uint16_t keyCode);

    // Makes a key type other characters (absent: nothing) until the next reset.
    static void setKey(uint16_t keyCode, std::optional<std::u16string> characters);
    // Switches to the US layout changed by these keys, replacing every earlier change.
    static void switchLayout(std::map<uint16_t, std::optional<std::u16string>> changedKeys);
    // The plain US layout again.
    static void reset();
};

}  // namespace corvaline::eventservices
