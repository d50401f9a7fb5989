// A person's keys on the world's windows as the simulated HID source types them.

#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"

#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include <QtGui/QKeyEvent>

namespace corvaline::desktop {

namespace {

using eventservices::EventFlag;
using eventservices::SimulatedHIDSource;

}  // namespace

// Qt names the platform's command key Control and its control key Meta; a person on this desktop
// presses Ctrl where the system expects Command.
uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= EventFlag::shift;
    if (modifiers & Qt::ControlModifier) flags |= EventFlag::command;
    if (modifiers & Qt::AltModifier) flags |= EventFlag::option;
    if (modifiers & Qt::MetaModifier) flags |= EventFlag::control;
    if (modifiers & Qt::KeypadModifier) flags |= EventFlag::numericPad;
    return flags;
}

std::optional<uint16_t> modifierKeyCode(int key) {
    switch (key) {
    case Qt::Key_Shift: return 56;
    case Qt::Key_Control: return 55;  // Command
    case Qt::Key_Alt: return 58;      // Option
    case Qt::Key_Meta: return 59;     // Control
    case Qt::Key_CapsLock: return 57;
    default: return std::nullopt;
    }
}

std::optional<MappedKey> mapKey(const QKeyEvent& event) {
    // The function keys carry the platform's private-use characters.
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return MappedKey{48, u"\t"};
    case Qt::Key_Return: return MappedKey{36, u"\r"};
    case Qt::Key_Enter: return MappedKey{76, u"\x03"};
    case Qt::Key_Backspace: return MappedKey{51, u"\x7f"};
    case Qt::Key_Delete: return MappedKey{117, u"\uF728"};
    case Qt::Key_Escape: return MappedKey{53, u"\x1b"};
    case Qt::Key_Left: return MappedKey{123, u"\uF702"};
    case Qt::Key_Right: return MappedKey{124, u"\uF703"};
    case Qt::Key_Down: return MappedKey{125, u"\uF701"};
    case Qt::Key_Up: return MappedKey{126, u"\uF700"};
    case Qt::Key_Home: return MappedKey{115, u"\uF729"};
    case Qt::Key_End: return MappedKey{119, u"\uF72B"};
    case Qt::Key_PageUp: return MappedKey{116, u"\uF72C"};
    case Qt::Key_PageDown: return MappedKey{121, u"\uF72D"};
    default: break;
    }
    std::u16string characters = event.text().toStdU16String();
    // With Ctrl held the toolkit gives a control character; the platform gives the key's own.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z &&
        (characters.empty() || characters.front() < 0x20)) {
        characters = std::u16string(1, char16_t(u'a' + (event.key() - Qt::Key_A)));
        if (event.modifiers() & Qt::ShiftModifier) characters = std::u16string(1, char16_t(u'A' + (event.key() - Qt::Key_A)));
    }
    if (characters.empty()) return std::nullopt;
    const auto key = SimulatedHIDSource::keyFor(characters.front());
    // A character without a key of the US layout still types itself.
    return MappedKey{key ? key->keyCode : uint16_t(0xFFFF), characters};
}

}  // namespace corvaline::desktop
