#include "Platform/EventServices/SimulatedHIDSource.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include "Platform/EventServices/SimulatedInputSystem.h"

#include <array>
#include <utility>
#include <vector>

namespace corvaline::eventservices {

namespace {

constexpr std::array<std::pair<char16_t, uint16_t>, 47> usLayout{{
    {u'a', 0},
    {u's', 1},
    {u'd', 2},
    {u'f', 3},
    {u'h', 4},
    {u'g', 5},
    {u'z', 6},
    {u'x', 7},
    {u'c', 8},
    {u'v', 9},
    {u'b', 11},
    {u'q', 12},
    {u'w', 13},
    {u'e', 14},
    {u'r', 15},
    {u'y', 16},
    {u't', 17},
    {u'1', 18},
    {u'2', 19},
    {u'3', 20},
    {u'4', 21},
    {u'6', 22},
    {u'5', 23},
    {u'=', 24},
    {u'9', 25},
    {u'7', 26},
    {u'-', 27},
    {u'8', 28},
    {u'0', 29},
    {u']', 30},
    {u'o', 31},
    {u'u', 32},
    {u'[', 33},
    {u'i', 34},
    {u'p', 35},
    {u'l', 37},
    {u'j', 38},
    {u'\'', 39},
    {u'k', 40},
    {u';', 41},
    {u'\\', 42},
    {u',', 43},
    {u'/', 44},
    {u'n', 45},
    {u'm', 46},
    {u'.', 47},
    {u' ', 49},
}};

}  // namespace

bool SimulatedHIDSource::post(Event event) {
    return SimulatedInputSystem::shared().postFromHardware(std::move(event));
}

bool SimulatedHIDSource::keyDown(uint16_t keyCode, uint64_t flags, std::u16string_view characters,
                                 bool isAutorepeat) {
    auto event = Event::keyboard(EventType::keyDown, keyCode, flags, characters);
    if (isAutorepeat) event.setIntegerField(EventField::keyboardAutorepeat, 1);
    return post(std::move(event));
}

bool SimulatedHIDSource::keyUp(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
    return post(Event::keyboard(EventType::keyUp, keyCode, flags, characters));
}

bool SimulatedHIDSource::flagsChanged(uint16_t keyCode, uint64_t flags) {
    return post(Event::keyboard(EventType::flagsChanged, keyCode, flags));
}

std::optional<SimulatedHIDSource::Key> SimulatedHIDSource::keyFor(char16_t character) {
    bool shift = character >= u'A' && character <= u'Z';
    char16_t base = shift ? static_cast<char16_t>(character - u'A' + u'a') : character;
    for (const auto& [glyph, keyCode] : usLayout) {
        if (glyph == base) return Key{keyCode, shift};
    }
    return std::nullopt;
}

bool SimulatedHIDSource::typeText(std::u16string_view text) {
    std::vector<Key> keys;
    for (char16_t character : text) {
        auto key = keyFor(character);
        if (!key) return false;
        keys.push_back(*key);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        uint64_t flags = keys[i].shift ? EventFlag::shift : 0;
        std::u16string_view produced = text.substr(i, 1);
        if (!keyDown(keys[i].keyCode, flags, produced) || !keyUp(keys[i].keyCode, flags, produced)) {
            return false;
        }
    }
    return true;
}

bool SimulatedHIDSource::mouse(EventType type, EventLocation location, int64_t clickState, uint64_t flags) {
    // The session's button state follows the hardware: held from the press, free from the release.
    if (type == EventType::leftMouseDown || type == EventType::leftMouseUp) {
        SimulatedEventHost::shared().setMouseButtonDown(MouseButton::left, type == EventType::leftMouseDown);
    } else if (type == EventType::rightMouseDown || type == EventType::rightMouseUp) {
        SimulatedEventHost::shared().setMouseButtonDown(MouseButton::right, type == EventType::rightMouseDown);
    }
    auto event = Event::mouse(type, location, clickState, flags);
    event.setIntegerField(EventField::mouseEventNumber, mouseEventNumber(type));
    return post(std::move(event));
}

int64_t SimulatedHIDSource::mouseEventNumber(EventType type) {
    // As the window server numbers them: each button press takes the next number, and the drags
    // and the release that follow it carry the press's number.
    static Mutex lock;
    static int64_t last = 0;
    MutexLock guard(lock);
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown:
            return ++last;
        default:
            return last;
    }
}

bool SimulatedHIDSource::scroll(EventLocation location, int64_t delta) {
    return post(Event::scrollWheel(location, delta));
}

}  // namespace corvaline::eventservices
