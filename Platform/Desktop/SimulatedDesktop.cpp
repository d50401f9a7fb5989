#include "Platform/Desktop/SimulatedDesktop.h"

#include "Platform/Desktop/Font.h"

#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/EventServices/KeyboardLayout.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvaline::desktop {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;

struct SimulatedDesktop::Observer {
    std::function<void(const RunningApplication&)> withApplication;
    std::function<void()> plain;
};

struct SimulatedDesktop::PanelObserver {
    std::function<void(const PanelRecord&)> changed;
};

struct SimulatedDesktop::Monitor {
    uint64_t mask = 0;
    std::function<void(const Event&)> handler;
};

struct SimulatedDesktop::InputObserver {
    std::function<void(int32_t)> observer;
};

struct SimulatedDesktop::WaitingAlert {
    size_t record = 0;
    Continuation<std::optional<size_t>> answer;
};

namespace {

constexpr std::string_view defaultOwnBundleIdentifier = "com.corvaline.Corvaline";

Screen defaultScreen() {
    return Screen{.frame = Rect{{0, 0}, {1440, 900}}, .visibleFrame = Rect{{0, 0}, {1440, 875}}, .backingScaleFactor = 1};
}

template <class Entry>
void prune(std::vector<std::weak_ptr<Entry>>& entries) {
    std::erase_if(entries, [](const std::weak_ptr<Entry>& entry) { return entry.expired(); });
}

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

// Text a key inserts: no control characters (a tab is text) and none of the private-use
// characters function keys carry.
bool insertsText(std::u16string_view characters) {
    if (characters.empty()) return false;
    return std::none_of(characters.begin(), characters.end(), [](char16_t unit) {
        return (unit < 0x20 && unit != u'\t') || unit == 0x7F || (unit >= 0xF700 && unit <= 0xF8FF);
    });
}

}  // namespace

SimulatedDesktop& SimulatedDesktop::shared() {
    // Never destroyed: the input system's dispatch thread may still deliver while the process exits.
    static SimulatedDesktop& desktop = *new SimulatedDesktop();
    return desktop;
}

SimulatedDesktop::SimulatedDesktop() { reset(); }

void SimulatedDesktop::reset() {
    // Events posted before the reset reach the desktop they were posted on: a key a test posted
    // without waiting for it never types into the next test's field.
    eventservices::SimulatedInputSystem::shared().waitUntilIdle();
    auto host = ax::SimulatedAccessibilityHost::make();
    // Web pages lay their documents out in the desktop's fonts.
    host->setTextMeasure([](const std::string& name, double size, std::string_view text) -> std::optional<double> {
        const auto font = Font::named(name, size);
        if (!font) return std::nullopt;
        return font->width(text);
    });
    // This process runs on the desktop too.
    const auto self = eventservices::currentProcessIdentifier();
    auto fresh = State{.accessibility = host, .ownBundleIdentifier = std::string(defaultOwnBundleIdentifier),
                       .screens = {defaultScreen()}};
    fresh.applications.emplace(self, RunningApplication{.processIdentifier = self,
                                                        .bundleIdentifier = std::string(defaultOwnBundleIdentifier),
                                                        .localizedName = "Corvaline",
                                                        .launchDate = Clock::now(),
                                                        .bundleLocation = "/Applications/Corvaline.app",
                                                        .iconName = std::nullopt});
    // Observers and monitors outlive a reset: their owners remove them.
    auto waiting = state_.withLock([&](State& state) {
        fresh.activationObservers = std::move(state.activationObservers);
        fresh.screenObservers = std::move(state.screenObservers);
        fresh.terminationObservers = std::move(state.terminationObservers);
        fresh.panelObservers = std::move(state.panelObservers);
        fresh.monitors = std::move(state.monitors);
        fresh.inputObservers = std::move(state.inputObservers);
        auto waitingAlerts = std::move(state.waitingAlerts);
        state = std::move(fresh);
        return waitingAlerts;
    });
    ax::SimulatedAccessibilityHost::install(host);
    eventservices::SimulatedEventHost::shared().reset();
    eventservices::KeyboardLayout::reset();
    auto& input = eventservices::SimulatedInputSystem::shared();
    input.reset();
    input.setApplicationInputHandler(
        [this](int32_t processIdentifier, const Event& event) { receive(processIdentifier, event); });
    for (const auto& alert : waiting) {
        alert->answer.tryResume(std::nullopt);
    }
}

std::shared_ptr<ax::SimulatedAccessibilityHost> SimulatedDesktop::accessibility() const {
    return state_.get(&State::accessibility);
}

void SimulatedDesktop::setAccessibilityTrusted(bool trusted) {
    accessibility()->setProcessTrusted(trusted);
    eventservices::SimulatedEventHost::shared().setAccessibilityTrusted(trusted);
}

// MARK: Applications

void SimulatedDesktop::registerApplication(int32_t processIdentifier, const LaunchOptions& options) {
    const auto application = accessibility()->application(processIdentifier);
    RunningApplication running{.processIdentifier = processIdentifier};
    if (application) {
        if (!application->bundleIdentifier.empty()) running.bundleIdentifier = application->bundleIdentifier;
        if (!application->name.empty()) running.localizedName = application->name;
    }
    if (options.hasLaunchDate) running.launchDate = options.launchDate.value_or(Clock::now());
    running.bundleLocation = options.bundleLocation;
    if (!running.bundleLocation && running.localizedName) {
        running.bundleLocation = "/Applications/" + *running.localizedName + ".app";
    }
    running.iconName = options.iconName;
    state_.withLock([&](State& state) { state.applications.insert_or_assign(processIdentifier, std::move(running)); });
}

int32_t SimulatedDesktop::launch(const std::filesystem::path& fixture, LaunchOptions options) {
    const auto processIdentifier = accessibility()->loadApplication(fixture);
    registerApplication(processIdentifier, options);
    return processIdentifier;
}

int32_t SimulatedDesktop::launchFromJSON(std::string_view json, LaunchOptions options) {
    const auto processIdentifier = accessibility()->loadApplicationFromJSON(json);
    registerApplication(processIdentifier, options);
    return processIdentifier;
}

void SimulatedDesktop::launch(RunningApplication application) {
    const auto processIdentifier = application.processIdentifier;
    if (accessibility()->application(processIdentifier)) {
        throw ax::SimulatedFixtureError("process " + std::to_string(processIdentifier) + " is already running");
    }
    const bool added = state_.withLock(
        [&](State& state) { return state.applications.emplace(processIdentifier, std::move(application)).second; });
    if (!added) {
        throw ax::SimulatedFixtureError("process " + std::to_string(processIdentifier) + " is already running");
    }
}

void SimulatedDesktop::activate(int32_t processIdentifier) {
    auto [application, observers] = state_.withLock([&](State& state) {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) {
            throw ax::SimulatedFixtureError("no application with process " + std::to_string(processIdentifier));
        }
        state.front = processIdentifier;
        std::erase(state.frontHistory, processIdentifier);
        state.frontHistory.push_back(processIdentifier);
        return std::pair(std::optional(found->second), state.activationObservers);
    });
    eventservices::SimulatedInputSystem::shared().setFrontProcess(processIdentifier);
    notify(observers, application);
}

void SimulatedDesktop::stepBack(int32_t processIdentifier) {
    const auto previous = state_.withLock([&](State& state) -> std::optional<int32_t> {
        if (state.front != processIdentifier) return std::nullopt;
        std::erase(state.frontHistory, processIdentifier);
        for (auto entry = state.frontHistory.rbegin(); entry != state.frontHistory.rend(); ++entry) {
            if (state.applications.count(*entry) != 0) return *entry;
        }
        return std::nullopt;
    });
    if (previous) {
        activate(*previous);
    } else if (frontProcess() == processIdentifier) {
        deactivate();
    }
}

void SimulatedDesktop::deactivate() {
    state_.set(&State::front, std::nullopt);
    eventservices::SimulatedInputSystem::shared().setFrontProcess(std::nullopt);
}

void SimulatedDesktop::terminate(int32_t processIdentifier) {
    const bool wasFront = state_.withLock([&](State& state) {
        state.applications.erase(processIdentifier);
        if (state.front != processIdentifier) return false;
        state.front.reset();
        return true;
    });
    accessibility()->terminate(processIdentifier);
    if (wasFront) eventservices::SimulatedInputSystem::shared().setFrontProcess(std::nullopt);
}

std::optional<RunningApplication> SimulatedDesktop::application(int32_t processIdentifier) const {
    return state_.withLock([&](const State& state) -> std::optional<RunningApplication> {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) return std::nullopt;
        return found->second;
    });
}

std::vector<RunningApplication> SimulatedDesktop::applications() const {
    return state_.withLock([](const State& state) {
        std::vector<RunningApplication> running;
        for (const auto& [processIdentifier, application] : state.applications) running.push_back(application);
        return running;
    });
}

std::optional<int32_t> SimulatedDesktop::frontProcess() const {
    return state_.get(&State::front);
}

void SimulatedDesktop::focus(int32_t processIdentifier, std::string_view elementId) {
    const auto host = accessibility();
    const auto target = host->element(processIdentifier, elementId);  // throws for an unknown element
    bool isField = false;
    host->modifyElement(processIdentifier, elementId,
                        [&](ax::SimulatedElement& element) { isField = ax::SimulatedTextField::of(element) != nullptr; });
    if (!isField) {
        throw ax::SimulatedFixtureError("element \"" + std::string(elementId) + "\" is not a live text field");
    }
    // The field's window comes to the front when the application names one.
    std::optional<std::string> windowId;
    std::map<uint64_t, std::string> windowOf;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        const auto role = element.attributes.find("AXRole");
        const auto* roleName = role != element.attributes.end() && role->second.value ? role->second.value->asString() : nullptr;
        if (roleName && *roleName == "AXWindow") {
            windowOf[element.identity] = element.id;
        } else if (element.parent && windowOf.count(*element.parent) != 0) {
            windowOf[element.identity] = windowOf[*element.parent];
        }
        if (element.id == elementId && windowOf.count(element.identity) != 0) windowId = windowOf[element.identity];
    });
    const auto window = windowId ? std::optional(host->element(processIdentifier, *windowId)) : std::nullopt;
    bool root = true;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        if (root) {
            element.attributes.insert_or_assign("AXFocusedUIElement", ax::Answer::of(ax::Value::element(target)));
            if (window && element.attributes.count("AXFocusedWindow") != 0) {
                element.attributes.insert_or_assign("AXFocusedWindow", ax::Answer::of(ax::Value::element(*window)));
            }
        }
        root = false;
        if (auto* field = ax::SimulatedTextField::of(element)) field->setFocused(element.id == elementId);
    });
}

std::optional<SimulatedDesktop::FieldContents> SimulatedDesktop::focusedField(int32_t processIdentifier) const {
    std::optional<FieldContents> contents;
    accessibility()->visitElements(processIdentifier, [&](const ax::SimulatedElement& element) {
        const auto* field = ax::SimulatedTextField::of(element);
        if (!contents && field && field->focused()) contents = FieldContents{field->text(), field->selection()};
    });
    return contents;
}

void SimulatedDesktop::setOwnBundleIdentifier(std::optional<std::string> bundleIdentifier) {
    state_.withLock([&](State& state) {
        const auto self = state.applications.find(eventservices::currentProcessIdentifier());
        if (self != state.applications.end()) self->second.bundleIdentifier = bundleIdentifier;
        state.ownBundleIdentifier = std::move(bundleIdentifier);
    });
}

std::optional<std::string> SimulatedDesktop::ownBundleIdentifier() const {
    return state_.get(&State::ownBundleIdentifier);
}

// MARK: Input that reaches applications

void SimulatedDesktop::receive(int32_t processIdentifier, const Event& event) {
    if (processIdentifier != eventservices::currentProcessIdentifier() && event.typeRawValue() < 64) {
        const auto monitors = state_.get(&State::monitors);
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
    for (const auto& weak : state_.get(&State::inputObservers)) {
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
        std::optional<double> best;
        caret.reset();
        for (const auto boundary : text::graphemeBoundaries(field->text())) {
            const auto index = text::utf16OffsetFromUTF8(field->text(), boundary);
            if (!index) continue;
            const auto bounds = field->boundsForRange(ax::Range{int64_t(*index), 0});
            if (!bounds) continue;
            const double dy = std::max({bounds->origin.y - at.y, 0.0, at.y - (bounds->origin.y + bounds->size.height)});
            const double distance = dy * 10'000 + std::abs(bounds->origin.x - at.x);
            if (!best || distance < *best) {
                best = distance;
                caret = int64_t(*index);
            }
        }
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

// MARK: Observers and monitors

void SimulatedDesktop::notify(const std::vector<std::weak_ptr<Observer>>& observers,
                              std::optional<RunningApplication> application) {
    for (const auto& weak : observers) {
        mainExecutor().post([weak, application] {
            const auto observer = weak.lock();
            if (!observer) return;
            if (observer->withApplication && application) observer->withApplication(*application);
            if (observer->plain) observer->plain();
        });
    }
}

Observation SimulatedDesktop::addActivationObserver(std::function<void(const RunningApplication&)> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = std::move(observer), .plain = nullptr});
    state_.withLock([&](State& state) {
        prune(state.activationObservers);
        state.activationObservers.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addScreenObserver(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = nullptr, .plain = std::move(observer)});
    state_.withLock([&](State& state) {
        prune(state.screenObservers);
        state.screenObservers.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addTerminationObserver(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = nullptr, .plain = std::move(observer)});
    state_.withLock([&](State& state) {
        prune(state.terminationObservers);
        state.terminationObservers.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addMonitor(uint64_t mask, std::function<void(const Event&)> handler) {
    auto entry = std::make_shared<Monitor>(Monitor{.mask = mask, .handler = std::move(handler)});
    state_.withLock([&](State& state) {
        prune(state.monitors);
        state.monitors.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addInputObserver(std::function<void(int32_t)> observer) {
    auto entry = std::make_shared<InputObserver>(InputObserver{.observer = std::move(observer)});
    state_.withLock([&](State& state) {
        prune(state.inputObservers);
        state.inputObservers.push_back(entry);
    });
    return Observation(entry);
}

void SimulatedDesktop::recordRequest(SystemRequest request) {
    state_.withLock([&](State& state) { state.requests.push_back(std::move(request)); });
}

void SimulatedDesktop::requestTermination() {
    const auto observers = state_.withLock([](State& state) {
        state.requests.push_back(SystemRequest{.kind = SystemRequest::Kind::terminate, .url = {}});
        return state.terminationObservers;
    });
    notify(observers, std::nullopt);
}

std::vector<SystemRequest> SimulatedDesktop::requests() const {
    return state_.get(&State::requests);
}

// MARK: Screens

void SimulatedDesktop::setScreens(std::vector<Screen> screens) {
    const auto observers = state_.withLock([&](State& state) {
        state.screens = std::move(screens);
        return state.screenObservers;
    });
    notify(observers, std::nullopt);
}

std::vector<Screen> SimulatedDesktop::screens() const {
    return state_.get(&State::screens);
}

// MARK: Panels

void SimulatedDesktop::setPanelPlacement(std::function<Rect(const Rect& requested)> placement) {
    state_.set(&State::panelPlacement, std::move(placement));
}

Rect SimulatedDesktop::placePanel(const Rect& requested) const {
    const auto [placement, screens] =
        state_.withLock([](const State& state) { return std::pair(state.panelPlacement, state.screens); });
    if (placement) return placement(requested);
    if (screens.empty()) return requested;
    for (const auto& screen : screens) {
        if (screen.frame.intersects(requested)) return requested;
    }
    // Off every screen: the window server moves it onto the screen nearest its top-left corner.
    const Point corner{requested.minX(), requested.maxY()};
    const Screen* nearest = nullptr;
    double best = 0;
    for (const auto& screen : screens) {
        const auto dx = std::max({screen.frame.minX() - corner.x, 0.0, corner.x - screen.frame.maxX()});
        const auto dy = std::max({screen.frame.minY() - corner.y, 0.0, corner.y - screen.frame.maxY()});
        const auto distance = dx * dx + dy * dy;
        if (!nearest || distance < best) {
            nearest = &screen;
            best = distance;
        }
    }
    const auto& frame = nearest->frame;
    Rect placed = requested;
    placed.origin.x = std::max(frame.minX(), std::min(requested.minX(), frame.maxX() - requested.size.width));
    placed.origin.y = std::max(frame.minY(), std::min(requested.minY(), frame.maxY() - requested.size.height));
    return placed;
}

uint64_t SimulatedDesktop::registerPanel(const PanelRecord& record) {
    return state_.withLock([&](State& state) {
        const auto identifier = state.nextPanel++;
        auto stored = record;
        stored.identifier = identifier;
        state.panels.emplace(identifier, stored);
        return identifier;
    });
}

void SimulatedDesktop::updatePanel(const PanelRecord& record) {
    const auto observers = state_.withLock([&](State& state) {
        std::vector<std::shared_ptr<PanelObserver>> live;
        const auto found = state.panels.find(record.identifier);
        if (found == state.panels.end()) return live;
        found->second = record;
        for (const auto& observer : state.panelObservers) {
            if (auto locked = observer.lock()) live.push_back(std::move(locked));
        }
        return live;
    });
    for (const auto& observer : observers) observer->changed(record);
}

Observation SimulatedDesktop::addPanelObserver(std::function<void(const PanelRecord&)> observer) {
    auto entry = std::make_shared<PanelObserver>(PanelObserver{.changed = std::move(observer)});
    state_.withLock([&](State& state) {
        prune(state.panelObservers);
        state.panelObservers.push_back(entry);
    });
    return Observation(entry);
}

void SimulatedDesktop::removePanel(uint64_t identifier) {
    state_.withLock([&](State& state) { state.panels.erase(identifier); });
}

void SimulatedDesktop::recordPanelOrdering(uint64_t identifier, bool front) {
    state_.withLock([&](State& state) {
        if (state.panels.count(identifier) != 0) {
            state.panelOrderings.push_back(PanelOrdering{.panel = identifier, .front = front});
        }
    });
}

std::vector<PanelRecord> SimulatedDesktop::panels() const {
    return state_.withLock([](const State& state) {
        std::vector<PanelRecord> records;
        for (const auto& [identifier, record] : state.panels) records.push_back(record);
        return records;
    });
}

std::vector<PanelRecord> SimulatedDesktop::visiblePanels() const {
    auto records = panels();
    std::erase_if(records, [](const PanelRecord& record) { return !record.visible; });
    return records;
}

std::vector<PanelOrdering> SimulatedDesktop::panelOrderings() const {
    return state_.get(&State::panelOrderings);
}

// MARK: Pasteboard

int64_t SimulatedDesktop::pasteboardChangeCount() const {
    return state_.get(&State::changeCount);
}

std::vector<PasteboardItem> SimulatedDesktop::pasteboardItems() const {
    return state_.get(&State::pasteboard);
}

int64_t SimulatedDesktop::clearPasteboard() {
    return state_.withLock([](State& state) {
        state.pasteboard.clear();
        ++state.changeCount;
        state.pasteboardWrites.push_back(
            PasteboardWrite{.kind = PasteboardWrite::Kind::clear, .items = {}, .changeCount = state.changeCount});
        return state.changeCount;
    });
}

bool SimulatedDesktop::setPasteboardData(std::string_view type, std::optional<PasteboardData> data) {
    return state_.withLock([&](State& state) {
        if (state.pasteboardRefusesWrites) return false;
        if (state.pasteboard.empty()) state.pasteboard.emplace_back();
        state.pasteboard.front().setData(type, std::move(data));
        ++state.changeCount;
        state.pasteboardWrites.push_back(PasteboardWrite{
            .kind = PasteboardWrite::Kind::setData, .items = {state.pasteboard.front()}, .changeCount = state.changeCount});
        return true;
    });
}

bool SimulatedDesktop::setPasteboardString(std::string_view type, std::string_view text) {
    if (state_.get(&State::pasteboardRefusesStrings)) return false;
    return setPasteboardData(type, PasteboardData(text.begin(), text.end()));
}

bool SimulatedDesktop::writePasteboardObjects(std::vector<PasteboardItem> items) {
    return state_.withLock([&](State& state) {
        if (state.pasteboardRefusesWrites) return false;
        state.pasteboard.insert(state.pasteboard.end(), items.begin(), items.end());
        ++state.changeCount;
        state.pasteboardWrites.push_back(PasteboardWrite{
            .kind = PasteboardWrite::Kind::writeObjects, .items = std::move(items), .changeCount = state.changeCount});
        return true;
    });
}

std::vector<PasteboardWrite> SimulatedDesktop::pasteboardWrites() const {
    return state_.get(&State::pasteboardWrites);
}

void SimulatedDesktop::setPasteboardRefusesWrites(bool refuses) {
    state_.set(&State::pasteboardRefusesWrites, refuses);
}

void SimulatedDesktop::setPasteboardRefusesStrings(bool refuses) {
    state_.set(&State::pasteboardRefusesStrings, refuses);
}

// MARK: Alerts

void SimulatedDesktop::presentAlert(Alert alert, Continuation<std::optional<size_t>> answer) {
    const auto scripted = state_.withLock([&](State& state) -> std::optional<std::optional<size_t>> {
        state.alerts.push_back(AlertRecord{.alert = std::move(alert), .answer = std::nullopt, .answered = false});
        if (state.scriptedAlertAnswers.empty()) {
            state.waitingAlerts.push_back(
                std::make_shared<WaitingAlert>(WaitingAlert{.record = state.alerts.size() - 1, .answer = answer}));
            return std::nullopt;
        }
        const auto scriptedAnswer = state.scriptedAlertAnswers.front();
        state.scriptedAlertAnswers.pop_front();
        state.alerts.back().answer = scriptedAnswer;
        state.alerts.back().answered = true;
        return scriptedAnswer;
    });
    if (scripted) answer.resume(*scripted);
}

void SimulatedDesktop::scriptAlertAnswer(std::optional<size_t> button) {
    state_.withLock([&](State& state) { state.scriptedAlertAnswers.push_back(button); });
}

bool SimulatedDesktop::answerAlert(std::optional<size_t> button) {
    const auto waiting = state_.withLock([&](State& state) -> std::shared_ptr<WaitingAlert> {
        if (state.waitingAlerts.empty()) return nullptr;
        auto first = state.waitingAlerts.front();
        state.waitingAlerts.pop_front();
        state.alerts[first->record].answer = button;
        state.alerts[first->record].answered = true;
        return first;
    });
    if (!waiting) return false;
    waiting->answer.resume(button);
    return true;
}

size_t SimulatedDesktop::waitingAlertCount() const {
    return state_.withLock([](const State& state) { return state.waitingAlerts.size(); });
}

std::vector<AlertRecord> SimulatedDesktop::alerts() const {
    return state_.get(&State::alerts);
}

}  // namespace corvaline::desktop
