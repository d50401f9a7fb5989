#pragma once

// The current keyboard layout: which characters a key types, ignoring modifiers. A US layout
// unless a test changes keys through the simulated desktop.

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::desktop {

class KeyboardLayout final {
public:
    KeyboardLayout() = delete;

    // Absent for a key that types nothing.
    static std::optional<std::u16string> charactersIgnoringModifiers(uint16_t keyCode);
};

}  // namespace corvaline::desktop
