// The simulated desktop's input that reaches applications: events delivered to an app, presses
// that move focus between its windows and fields, and edits of the focused field.

#include "Platform/Desktop/SimulatedDesktop.h"

#include "Platform/Desktop/Internal/SimulatedDesktopObservers.h"

#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/EventServices/KeyboardLayout.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <algorithm>
#include <set>

namespace corvaline::desktop {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;

namespace {

// Key codes of the keys a text field handles itself.
enum : uint16_t {
    returnKey = 36,
    tabKey = 48,
    deleteKey = 51,
    escapeKey = 53,
    enterKey = 76,
    forwardDeleteKey = 117,
    leftArrowKey = 123,
    rightArrowKey = 124,
    downArrowKey = 125,
    upArrowKey = 126,
};

// Text a key inserts: no control characters other than a tab and the line breaks (line feed to
// carriage return, which a posted text carries as they stand) and none of the private-use
// characters function keys carry.
bool insertsText(std::u16string_view characters) {
    if (characters.empty()) return false;
    return std::none_of(characters.begin(), characters.end(), [](char16_t unit) {
        const bool textControl = unit == u'\t' || (unit >= 0x0A && unit <= 0x0D);
        return (unit < 0x20 && !textControl) || unit == 0x7F || (unit >= 0xF700 && unit <= 0xF8FF);
    });
}

}  // namespace

// MARK: Input that reaches applications

void SimulatedDesktop::receive(int32_t processIdentifier, const Event& event) {
    if (processIdentifier != eventservices::currentProcessIdentifier() && event.typeRawValue() < 64) {
        const auto monitors = state_->get(&State::monitors);
        const auto bit = uint64_t{1} << event.typeRawValue();
        for (const auto& weak : monitors) {
            const auto monitor = weak.lock();
            if (!monitor || (monitor->mask & bit) == 0) continue;
            mainExecutor().post([weak, event] {
                if (const auto monitor = weak.lock()) monitor->handler(event);
            });
        }
    }
    if (event.type() == EventType::keyDown) editFocusedField(processIdentifier, event);
    if (event.type() == EventType::leftMouseDown) pressField(processIdentifier, event);
    if (event.type() == EventType::leftMouseUp) pressElement(processIdentifier, event);
    for (const auto& weak : state_->get(&State::inputObservers)) {
        mainExecutor().post([weak, processIdentifier] {
            if (const auto entry = weak.lock()) entry->observer(processIdentifier);
        });
    }
}

namespace {

std::optional<ax::Rect> storedFrame(const ax::SimulatedElement& element) {
    if (const auto* field = ax::SimulatedTextField::of(const_cast<ax::SimulatedElement&>(element))) return field->state().frame;
    const auto position = element.attributes.find("AXPosition");
    const auto size = element.attributes.find("AXSize");
    if (position == element.attributes.end() || size == element.attributes.end() || !position->second.value ||
        !size->second.value) {
        return std::nullopt;
    }
    const auto point = position->second.value->unpackPoint();
    const auto extent = size->second.value->unpackSize();
    if (!point || !extent) return std::nullopt;
    return ax::Rect{*point, *extent};
}

bool isWindow(const ax::SimulatedElement& element) {
    const auto role = element.attributes.find("AXRole");
    const auto* name = role != element.attributes.end() && role->second.value ? role->second.value->asString() : nullptr;
    return name && *name == "AXWindow";
}

}  // namespace

SimulatedDesktop::WindowStacking SimulatedDesktop::windowStacking(int32_t processIdentifier) const {
    WindowStacking stacking;
    std::optional<uint64_t> focusedWindow;
    std::optional<ax::Rect> focusedFrame;
    std::map<uint64_t, uint64_t> windowOf;
    struct Placed {
        uint64_t identity;
        std::optional<uint64_t> window;
        std::optional<ax::Rect> frame;
    };
    std::vector<Placed> placed;
    bool root = true;
    accessibility()->visitElements(processIdentifier, [&](const ax::SimulatedElement& element) {
        if (root) {
            const auto found = element.attributes.find("AXFocusedWindow");
            if (found != element.attributes.end() && found->second.value) {
                if (const auto* window = found->second.value->asElement()) focusedWindow = window->hash();
            }
            root = false;
        }
        if (isWindow(element)) {
            windowOf[element.identity] = element.identity;
            if (element.identity == focusedWindow) focusedFrame = storedFrame(element);
        } else if (element.parent) {
            if (const auto parent = windowOf.find(*element.parent); parent != windowOf.end()) {
                windowOf[element.identity] = parent->second;
            }
        }
        const auto window = windowOf.find(element.identity);
        placed.push_back(Placed{.identity = element.identity,
                                .window = window != windowOf.end() ? std::optional(window->second) : std::nullopt,
                                .frame = storedFrame(element)});
        if (const auto* field = ax::SimulatedTextField::of(element); field && !element.invalid) {
            stacking.fields.push_back(element.id);
            stacking.fieldLevels.emplace_back(focusedWindow && window != windowOf.end() && window->second == *focusedWindow,
                                              field->focused());
        }
    });
    // The focused window lies over the application's others: what of them it covers is not seen.
    for (const auto& element : placed) {
        if (!focusedWindow || !element.window || *element.window == *focusedWindow) continue;
        const auto inside = [](const ax::Rect& inner, const ax::Rect& outer) {
            return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
                   inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
                   inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
        };
        const bool covered = !focusedFrame || !element.frame || inside(*element.frame, *focusedFrame);
        if (covered) stacking.covered.insert(element.identity);
    }
    return stacking;
}

std::vector<std::string> SimulatedDesktop::fieldStacking(int32_t processIdentifier) const {
    auto stacking = windowStacking(processIdentifier);
    std::vector<size_t> order;
    for (size_t index = 0; index < stacking.fields.size(); ++index) order.push_back(index);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t lower, size_t upper) { return stacking.fieldLevels[lower] < stacking.fieldLevels[upper]; });
    std::set<std::string> hidden;
    accessibility()->visitElements(processIdentifier, [&](const ax::SimulatedElement& element) {
        if (stacking.covered.count(element.identity) != 0) hidden.insert(element.id);
    });
    std::vector<std::string> ids;
    for (const auto index : order) {
        if (hidden.count(stacking.fields[index]) == 0) ids.push_back(std::move(stacking.fields[index]));
    }
    return ids;
}

std::set<uint64_t> SimulatedDesktop::coveredElements(int32_t processIdentifier) const {
    return windowStacking(processIdentifier).covered;
}

void SimulatedDesktop::pressElement(int32_t processIdentifier, const Event& event) {
    const auto at = event.location();
    const auto covered = coveredElements(processIdentifier);
    // The topmost element a person sees under the pointer that does something when pressed.
    std::optional<ax::SimulatedPress> press;
    std::string rootId;
    std::map<std::string, bool, std::less<>> switches;
    std::set<uint64_t> unseen(covered.begin(), covered.end());
    bool root = true;
    accessibility()->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        if (root) {
            rootId = element.id;
            for (const auto& [name, answer] : element.attributes) {
                if (answer.value && answer.value->asBoolean()) switches[name] = *answer.value->asBoolean();
            }
            root = false;
        }
        const bool revealed = !element.revealedBy || switches[*element.revealedBy];
        if (element.invalid || !revealed || (element.parent && unseen.count(*element.parent) != 0)) unseen.insert(element.identity);
        if (!element.pressed || unseen.count(element.identity) != 0) return;
        const auto frame = storedFrame(element);
        if (frame && at.x >= frame->origin.x && at.x < frame->origin.x + frame->size.width && at.y >= frame->origin.y &&
            at.y < frame->origin.y + frame->size.height) {
            press = element.pressed;
        }
    });
    if (!press) return;
    for (const auto& [attribute, answer] : press->sets) accessibility()->setAttribute(processIdentifier, rootId, attribute, answer);
    if (press->focuses) focus(processIdentifier, *press->focuses);
}

void SimulatedDesktop::pressField(int32_t processIdentifier, const Event& event) {
    const auto at = event.location();
    const auto host = accessibility();
    // The topmost field under the press, as the application's windows stack them.
    const auto stacking = fieldStacking(processIdentifier);
    std::optional<std::string> pressed;
    std::optional<size_t> pressedLevel;
    std::optional<int64_t> caret;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        const auto* field = ax::SimulatedTextField::of(element);
        if (!field) return;
        const auto& frame = field->state().frame;
        if (at.x < frame.origin.x || at.x >= frame.origin.x + frame.size.width || at.y < frame.origin.y ||
            at.y >= frame.origin.y + frame.size.height) {
            return;
        }
        const auto level = size_t(std::find(stacking.begin(), stacking.end(), element.id) - stacking.begin());
        // A field a window in front covers cannot be pressed.
        if (level == stacking.size() || (pressedLevel && level < *pressedLevel)) return;
        pressedLevel = level;
        pressed = element.id;
        // The boundary nearest the press on the line under it, else on the nearest line.
        caret = field->indexNearest(ax::Point{at.x, at.y});
    });
    if (!pressed) return;
    focus(processIdentifier, *pressed);
    if (!caret) return;
    host->modifyElement(processIdentifier, *pressed, [&](ax::SimulatedElement& element) {
        if (auto* field = ax::SimulatedTextField::of(element)) field->setText(field->text(), ax::Range{*caret, 0});
    });
}

void SimulatedDesktop::editFocusedField(int32_t processIdentifier, const Event& event) {
    const auto flags = event.flags();
    const auto keyCode = static_cast<uint16_t>(event.integerField(EventField::keyCode));
    std::function<void(ax::SimulatedTextField&)> edit;
    if ((flags & EventFlag::command) != 0) {
        const auto characters = keyCharacters(keyCode);
        const auto key = characters ? text::lowercased(text::fromUTF16(*characters)) : std::string();
        if (key == "v") {
            if (auto pasted = Pasteboard::general()->string()) {
                edit = [text = std::move(*pasted)](ax::SimulatedTextField& field) { field.replaceSelection(text); };
            }
        } else if (key == "a") {
            edit = [](ax::SimulatedTextField& field) { field.selectAll(); };
        }
    } else if ((flags & EventFlag::control) == 0) {
        switch (keyCode) {
            case deleteKey: edit = [](ax::SimulatedTextField& field) { field.deleteBackward(); }; break;
            case forwardDeleteKey: edit = [](ax::SimulatedTextField& field) { field.deleteForward(); }; break;
            case returnKey:
            case enterKey: edit = [](ax::SimulatedTextField& field) { field.replaceSelection("\n"); }; break;
            case leftArrowKey: edit = [](ax::SimulatedTextField& field) { field.moveLeft(); }; break;
            case rightArrowKey: edit = [](ax::SimulatedTextField& field) { field.moveRight(); }; break;
            case upArrowKey: edit = [](ax::SimulatedTextField& field) { field.moveUp(); }; break;
            case downArrowKey: edit = [](ax::SimulatedTextField& field) { field.moveDown(); }; break;
            case escapeKey: break;
            default:
                if (insertsText(event.unicodeString())) {
                    edit = [text = text::fromUTF16(event.unicodeString())](ax::SimulatedTextField& field) {
                        field.replaceSelection(text);
                    };
                }
        }
    }
    if (!edit) return;
    bool done = false;
    accessibility()->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        auto* field = ax::SimulatedTextField::of(element);
        if (done || !field || !field->focused()) return;
        edit(*field);
        done = true;
    });
}

std::optional<std::u16string> SimulatedDesktop::keyCharacters(uint16_t keyCode) const {
    return eventservices::KeyboardLayout::charactersIgnoringModifiers(keyCode);
}

void SimulatedDesktop::setKeyboardKey(uint16_t keyCode, std::optional<std::u16string> characters) {
    eventservices::KeyboardLayout::setKey(keyCode, std::move(characters));
}

}  // namespace corvaline::desktop
