#pragma once

// The current keyboard layout, as the desktop reads it: which characters a key types, ignoring
// modifiers. The layout itself lives with the event services (eventservices::KeyboardLayout).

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
