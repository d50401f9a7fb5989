#include "Platform/EventServices/KeyboardLayout.h"

#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include <utility>

namespace corvaline::eventservices {

namespace {

using ChangedKeys = std::map<uint16_t, std::optional<std::u16string>>;

Locked<ChangedKeys>& changedKeys() {
    static Locked<ChangedKeys> keys;
    return keys;
}

}  // namespace

std::optional<std::u16string> KeyboardLayout::charactersIgnoringModifiers(uint16_t keyCode) {
    const auto changed = changedKeys().withLock([&](const ChangedKeys& keys) -> std::optional<std::optional<std::u16string>> {
        if (const auto found = keys.find(keyCode); found != keys.end()) return found->second;
        return std::nullopt;
    });
    if (changed) return *changed;
    // The US layout of the simulated keyboard, read back from the keys it types.
    for (char16_t character = 0x20; character < 0x7F; ++character) {
        const auto key = SimulatedHIDSource::keyFor(character);
        if (key && !key->shift && key->keyCode == keyCode) return std::u16string(1, character);
    }
    return std::nullopt;
}

void KeyboardLayout::setKey(uint16_t keyCode, std::optional<std::u16string> characters) {
    changedKeys().withLock([&](ChangedKeys& keys) { keys.insert_or_assign(keyCode, std::move(characters)); });
}

void KeyboardLayout::switchLayout(std::map<uint16_t, std::optional<std::u16string>> keys) {
    changedKeys().withLock([&](ChangedKeys& current) { current = std::move(keys); });
}

void KeyboardLayout::reset() { switchLayout({}); }

}  // namespace corvaline::eventservices
