#include "Platform/Desktop/KeyboardLayout.h"

#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline::desktop {

std::optional<std::u16string> KeyboardLayout::charactersIgnoringModifiers(uint16_t keyCode) {
    return SimulatedDesktop::shared().keyCharacters(keyCode);
}

}  // namespace corvaline::desktop
