#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefreshTrigger.h"

#include "Platform/Core/UnicodeText.h"

#include <string>

namespace corvaline {

namespace {

constexpr uint16_t pageUpKeyCode = 116;
constexpr uint16_t pageDownKeyCode = 121;
constexpr uint16_t leftArrowKeyCode = 123;
constexpr uint16_t rightArrowKeyCode = 124;

bool has(const KeystrokeEvent& event, KeyboardModifierFlags flag) { return event.modifiers.contains(flag); }

}  // namespace

std::optional<RuntimeSurfaceProofRefreshReason> RuntimeSurfaceProofRefreshTrigger::reason(const KeystrokeEvent& event) {
    if (event.type.is<KeystrokeType::SystemKey>()) return RuntimeSurfaceProofRefreshReason::nonTextKeyCommand;
    const auto* character = event.type.as<KeystrokeType::Character>();
    if (!character || !has(event, KeyboardModifierFlags::command) || has(event, KeyboardModifierFlags::control)) {
        return std::nullopt;
    }
    // Compared as typed: zoom in, zoom out, actual size.
    const std::string& text = character->text;
    if (text == "-" || text == "=" || text == "+" || text == "0") {
        return RuntimeSurfaceProofRefreshReason::nonTextKeyCommand;
    }
    return std::nullopt;
}

bool RuntimeSurfaceProofRefreshTrigger::requiresPostFocusBoundaryAcquisition(const KeystrokeEvent& event) {
    const bool shift = has(event, KeyboardModifierFlags::shift);
    const bool control = has(event, KeyboardModifierFlags::control);
    const bool option = has(event, KeyboardModifierFlags::option);
    const bool command = has(event, KeyboardModifierFlags::command);
    const bool function = has(event, KeyboardModifierFlags::function);

    if (event.type.is<KeystrokeType::Tab>()) return !option && !command && !function;
    if (event.type.is<KeystrokeType::Navigation>()) {
        if ((event.keyCode == pageUpKeyCode || event.keyCode == pageDownKeyCode) && control) return true;
        return (event.keyCode == leftArrowKeyCode || event.keyCode == rightArrowKeyCode) && command && option;
    }
    const auto* character = event.type.as<KeystrokeType::Character>();
    if (!character || !command || control || option) return false;
    const std::string lower = text::lowercased(character->text);
    static const char* const focusMovingKeys[] = {"r", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                  "`", "~", "[", "]", "{", "}", "w"};
    for (const char* key : focusMovingKeys) {
        if (lower == key) return true;
    }
    return lower == "t" && shift;
}

}  // namespace corvaline
