#include "Platform/Desktop/KeyboardLayout.h"

#include "Platform/EventServices/KeyboardLayout.h"

namespace corvaline::desktop {

std::optional<std::u16string> KeyboardLayout::charactersIgnoringModifiers(uint16_t keyCode) {
    return eventservices::KeyboardLayout::charactersIgnoringModifiers(keyCode);
}

}  // namespace corvaline::desktop
