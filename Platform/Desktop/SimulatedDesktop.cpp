#include "Platform/Desktop/SimulatedDesktop.h"

#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;

struct SimulatedDesktop::Observer {
    std::function<void(const RunningApplication&)> withApplication;
    std::function<void()> plain;
};

struct SimulatedDesktop::Monitor {
    uint64_t mask = 0;
    std::function<void(const Event&)> handler;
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
    auto host = ax::SimulatedAccessibilityHost::make();
    std::deque<std::shared_ptr<WaitingAlert>> waiting;
    {
        std::lock_guard guard(lock_);
        accessibility_ = host;
        applications_.clear();
        // This process runs on the desktop too.
        const auto self = eventservices::currentProcessIdentifier();
        applications_.emplace(self, RunningApplication{.processIdentifier = self,
                                                       .bundleIdentifier = std::string(defaultOwnBundleIdentifier),
                                                       .localizedName = "Corvaline",
                                                       .launchDate = Clock::now(),
                                                       .bundleLocation = "/Applications/Corvaline.app",
                                                       .iconName = std::nullopt});
        front_.reset();
        ownBundleIdentifier_ = std::string(defaultOwnBundleIdentifier);
        screens_ = {defaultScreen()};
        panelPlacement_ = nullptr;
        panels_.clear();
        panelOrderings_.clear();
        pasteboard_.clear();
        changeCount_ = 0;
        pasteboardRefusesWrites_ = false;
        pasteboardWrites_.clear();
        scriptedAlertAnswers_.clear();
        waiting.swap(waitingAlerts_);
        alerts_.clear();
        keyboardOverrides_.clear();
        requests_.clear();
    }
    ax::SimulatedAccessibilityHost::install(host);
    eventservices::SimulatedEventHost::shared().reset();
    auto& input = eventservices::SimulatedInputSystem::shared();
    input.reset();
    input.setApplicationInputHandler(
        [this](int32_t processIdentifier, const Event& event) { receive(processIdentifier, event); });
    for (const auto& alert : waiting) {
        alert->answer.tryResume(std::nullopt);
    }
}

std::shared_ptr<ax::SimulatedAccessibilityHost> SimulatedDesktop::accessibility() const {
    std::lock_guard guard(lock_);
    return accessibility_;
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
    std::lock_guard guard(lock_);
    applications_.insert_or_assign(processIdentifier, std::move(running));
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
    std::lock_guard guard(lock_);
    if (!applications_.emplace(processIdentifier, std::move(application)).second) {
        throw ax::SimulatedFixtureError("process " + std::to_string(processIdentifier) + " is already running");
    }
}

std::optional<RunningApplication> SimulatedDesktop::applicationLocked(int32_t processIdentifier) const {
    const auto found = applications_.find(processIdentifier);
    if (found == applications_.end()) return std::nullopt;
    return found->second;
}

void SimulatedDesktop::activate(int32_t processIdentifier) {
    std::optional<RunningApplication> application;
    std::vector<std::weak_ptr<Observer>> observers;
    {
        std::lock_guard guard(lock_);
        application = applicationLocked(processIdentifier);
        if (!application) {
            throw ax::SimulatedFixtureError("no application with process " + std::to_string(processIdentifier));
        }
        front_ = processIdentifier;
        observers = activationObservers_;
    }
    eventservices::SimulatedInputSystem::shared().setFrontProcess(processIdentifier);
    notify(observers, application);
}

void SimulatedDesktop::deactivate() {
    {
        std::lock_guard guard(lock_);
        front_.reset();
    }
    eventservices::SimulatedInputSystem::shared().setFrontProcess(std::nullopt);
}

void SimulatedDesktop::terminate(int32_t processIdentifier) {
    bool wasFront = false;
    {
        std::lock_guard guard(lock_);
        applications_.erase(processIdentifier);
        if (front_ == processIdentifier) {
            front_.reset();
            wasFront = true;
        }
    }
    accessibility()->terminate(processIdentifier);
    if (wasFront) eventservices::SimulatedInputSystem::shared().setFrontProcess(std::nullopt);
}

std::optional<RunningApplication> SimulatedDesktop::application(int32_t processIdentifier) const {
    std::lock_guard guard(lock_);
    return applicationLocked(processIdentifier);
}

std::vector<RunningApplication> SimulatedDesktop::applications() const {
    std::lock_guard guard(lock_);
    std::vector<RunningApplication> running;
    for (const auto& [processIdentifier, application] : applications_) running.push_back(application);
    return running;
}

std::optional<int32_t> SimulatedDesktop::frontProcess() const {
    std::lock_guard guard(lock_);
    return front_;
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
    bool root = true;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        if (root) element.attributes.insert_or_assign("AXFocusedUIElement", ax::Answer::of(ax::Value::element(target)));
        root = false;
        if (auto* field = ax::SimulatedTextField::of(element)) field->setFocused(element.id == elementId);
    });
}

std::optional<SimulatedDesktop::FieldContents> SimulatedDesktop::focusedField(int32_t processIdentifier) const {
    std::optional<FieldContents> contents;
    accessibility()->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        const auto* field = ax::SimulatedTextField::of(element);
        if (!contents && field && field->focused()) contents = FieldContents{field->text(), field->selection()};
    });
    return contents;
}

void SimulatedDesktop::setOwnBundleIdentifier(std::optional<std::string> bundleIdentifier) {
    std::lock_guard guard(lock_);
    const auto self = applications_.find(eventservices::currentProcessIdentifier());
    if (self != applications_.end()) self->second.bundleIdentifier = bundleIdentifier;
    ownBundleIdentifier_ = std::move(bundleIdentifier);
}

std::optional<std::string> SimulatedDesktop::ownBundleIdentifier() const {
    std::lock_guard guard(lock_);
    return ownBundleIdentifier_;
}

// MARK: Input that reaches applications

void SimulatedDesktop::receive(int32_t processIdentifier, const Event& event) {
    if (processIdentifier != eventservices::currentProcessIdentifier() && event.typeRawValue() < 64) {
        std::vector<std::weak_ptr<Monitor>> monitors;
        {
            std::lock_guard guard(lock_);
            monitors = monitors_;
        }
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
    {
        std::lock_guard guard(lock_);
        if (const auto found = keyboardOverrides_.find(keyCode); found != keyboardOverrides_.end()) {
            return found->second;
        }
    }
    // The US layout of the simulated keyboard, read back from the keys it types.
    for (char16_t character = 0x20; character < 0x7F; ++character) {
        const auto key = eventservices::SimulatedHIDSource::keyFor(character);
        if (key && !key->shift && key->keyCode == keyCode) return std::u16string(1, character);
    }
    return std::nullopt;
}

void SimulatedDesktop::setKeyboardKey(uint16_t keyCode, std::optional<std::u16string> characters) {
    std::lock_guard guard(lock_);
    keyboardOverrides_.insert_or_assign(keyCode, std::move(characters));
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
    std::lock_guard guard(lock_);
    prune(activationObservers_);
    activationObservers_.push_back(entry);
    return Observation(entry);
}

Observation SimulatedDesktop::addScreenObserver(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = nullptr, .plain = std::move(observer)});
    std::lock_guard guard(lock_);
    prune(screenObservers_);
    screenObservers_.push_back(entry);
    return Observation(entry);
}

Observation SimulatedDesktop::addTerminationObserver(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = nullptr, .plain = std::move(observer)});
    std::lock_guard guard(lock_);
    prune(terminationObservers_);
    terminationObservers_.push_back(entry);
    return Observation(entry);
}

Observation SimulatedDesktop::addMonitor(uint64_t mask, std::function<void(const Event&)> handler) {
    auto entry = std::make_shared<Monitor>(Monitor{.mask = mask, .handler = std::move(handler)});
    std::lock_guard guard(lock_);
    prune(monitors_);
    monitors_.push_back(entry);
    return Observation(entry);
}

void SimulatedDesktop::recordRequest(SystemRequest request) {
    std::lock_guard guard(lock_);
    requests_.push_back(std::move(request));
}

void SimulatedDesktop::requestTermination() {
    std::vector<std::weak_ptr<Observer>> observers;
    {
        std::lock_guard guard(lock_);
        requests_.push_back(SystemRequest{.kind = SystemRequest::Kind::terminate, .url = {}});
        observers = terminationObservers_;
    }
    notify(observers, std::nullopt);
}

std::vector<SystemRequest> SimulatedDesktop::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

// MARK: Screens

void SimulatedDesktop::setScreens(std::vector<Screen> screens) {
    std::vector<std::weak_ptr<Observer>> observers;
    {
        std::lock_guard guard(lock_);
        screens_ = std::move(screens);
        observers = screenObservers_;
    }
    notify(observers, std::nullopt);
}

std::vector<Screen> SimulatedDesktop::screens() const {
    std::lock_guard guard(lock_);
    return screens_;
}

// MARK: Panels

void SimulatedDesktop::setPanelPlacement(std::function<Rect(const Rect& requested)> placement) {
    std::lock_guard guard(lock_);
    panelPlacement_ = std::move(placement);
}

Rect SimulatedDesktop::placePanel(const Rect& requested) const {
    std::function<Rect(const Rect&)> placement;
    std::vector<Screen> screens;
    {
        std::lock_guard guard(lock_);
        placement = panelPlacement_;
        screens = screens_;
    }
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
    std::lock_guard guard(lock_);
    const auto identifier = nextPanel_++;
    auto stored = record;
    stored.identifier = identifier;
    panels_.emplace(identifier, stored);
    return identifier;
}

void SimulatedDesktop::updatePanel(const PanelRecord& record) {
    std::lock_guard guard(lock_);
    if (const auto found = panels_.find(record.identifier); found != panels_.end()) found->second = record;
}

void SimulatedDesktop::removePanel(uint64_t identifier) {
    std::lock_guard guard(lock_);
    panels_.erase(identifier);
}

void SimulatedDesktop::recordPanelOrdering(uint64_t identifier, bool front) {
    std::lock_guard guard(lock_);
    if (panels_.count(identifier) != 0) panelOrderings_.push_back(PanelOrdering{.panel = identifier, .front = front});
}

std::vector<PanelRecord> SimulatedDesktop::panels() const {
    std::lock_guard guard(lock_);
    std::vector<PanelRecord> records;
    for (const auto& [identifier, record] : panels_) records.push_back(record);
    return records;
}

std::vector<PanelRecord> SimulatedDesktop::visiblePanels() const {
    auto records = panels();
    std::erase_if(records, [](const PanelRecord& record) { return !record.visible; });
    return records;
}

std::vector<PanelOrdering> SimulatedDesktop::panelOrderings() const {
    std::lock_guard guard(lock_);
    return panelOrderings_;
}

// MARK: Pasteboard

int64_t SimulatedDesktop::pasteboardChangeCount() const {
    std::lock_guard guard(lock_);
    return changeCount_;
}

std::vector<PasteboardItem> SimulatedDesktop::pasteboardItems() const {
    std::lock_guard guard(lock_);
    return pasteboard_;
}

int64_t SimulatedDesktop::clearPasteboard() {
    std::lock_guard guard(lock_);
    pasteboard_.clear();
    ++changeCount_;
    pasteboardWrites_.push_back(PasteboardWrite{.kind = PasteboardWrite::Kind::clear, .items = {}, .changeCount = changeCount_});
    return changeCount_;
}

bool SimulatedDesktop::setPasteboardData(std::string_view type, std::optional<PasteboardData> data) {
    std::lock_guard guard(lock_);
    if (pasteboardRefusesWrites_) return false;
    if (pasteboard_.empty()) pasteboard_.emplace_back();
    pasteboard_.front().setData(type, std::move(data));
    ++changeCount_;
    pasteboardWrites_.push_back(
        PasteboardWrite{.kind = PasteboardWrite::Kind::setData, .items = {pasteboard_.front()}, .changeCount = changeCount_});
    return true;
}

bool SimulatedDesktop::writePasteboardObjects(std::vector<PasteboardItem> items) {
    std::lock_guard guard(lock_);
    if (pasteboardRefusesWrites_) return false;
    pasteboard_.insert(pasteboard_.end(), items.begin(), items.end());
    ++changeCount_;
    pasteboardWrites_.push_back(
        PasteboardWrite{.kind = PasteboardWrite::Kind::writeObjects, .items = std::move(items), .changeCount = changeCount_});
    return true;
}

std::vector<PasteboardWrite> SimulatedDesktop::pasteboardWrites() const {
    std::lock_guard guard(lock_);
    return pasteboardWrites_;
}

void SimulatedDesktop::setPasteboardRefusesWrites(bool refuses) {
    std::lock_guard guard(lock_);
    pasteboardRefusesWrites_ = refuses;
}

// MARK: Alerts

void SimulatedDesktop::presentAlert(Alert alert, Continuation<std::optional<size_t>> answer) {
    std::optional<std::optional<size_t>> scripted;
    {
        std::lock_guard guard(lock_);
        alerts_.push_back(AlertRecord{.alert = std::move(alert), .answer = std::nullopt, .answered = false});
        if (!scriptedAlertAnswers_.empty()) {
            scripted = scriptedAlertAnswers_.front();
            scriptedAlertAnswers_.pop_front();
            alerts_.back().answer = *scripted;
            alerts_.back().answered = true;
        } else {
            waitingAlerts_.push_back(
                std::make_shared<WaitingAlert>(WaitingAlert{.record = alerts_.size() - 1, .answer = answer}));
        }
    }
    if (scripted) answer.resume(*scripted);
}

void SimulatedDesktop::scriptAlertAnswer(std::optional<size_t> button) {
    std::lock_guard guard(lock_);
    scriptedAlertAnswers_.push_back(button);
}

bool SimulatedDesktop::answerAlert(std::optional<size_t> button) {
    std::shared_ptr<WaitingAlert> waiting;
    {
        std::lock_guard guard(lock_);
        if (waitingAlerts_.empty()) return false;
        waiting = waitingAlerts_.front();
        waitingAlerts_.pop_front();
        alerts_[waiting->record].answer = button;
        alerts_[waiting->record].answered = true;
    }
    waiting->answer.resume(button);
    return true;
}

size_t SimulatedDesktop::waitingAlertCount() const {
    std::lock_guard guard(lock_);
    return waitingAlerts_.size();
}

std::vector<AlertRecord> SimulatedDesktop::alerts() const {
    std::lock_guard guard(lock_);
    return alerts_;
}

}  // namespace corvaline::desktop
