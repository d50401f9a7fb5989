// The simulated desktop's observers and monitors, its screens, panels, pasteboard and alerts.

#include "Platform/Desktop/SimulatedDesktop.h"

#include "Platform/Desktop/Internal/SimulatedDesktopObservers.h"

#include "Platform/Core/Concurrency/Executor.h"

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

using eventservices::Event;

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
    state_->withLock([&](State& state) {
        prune(state.activationObservers);
        state.activationObservers.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addScreenObserver(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = nullptr, .plain = std::move(observer)});
    state_->withLock([&](State& state) {
        prune(state.screenObservers);
        state.screenObservers.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addTerminationObserver(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{.withApplication = nullptr, .plain = std::move(observer)});
    state_->withLock([&](State& state) {
        prune(state.terminationObservers);
        state.terminationObservers.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addMonitor(uint64_t mask, std::function<void(const Event&)> handler) {
    auto entry = std::make_shared<Monitor>(Monitor{.mask = mask, .handler = std::move(handler)});
    state_->withLock([&](State& state) {
        prune(state.monitors);
        state.monitors.push_back(entry);
    });
    return Observation(entry);
}

Observation SimulatedDesktop::addInputObserver(std::function<void(int32_t)> observer) {
    auto entry = std::make_shared<InputObserver>(InputObserver{.observer = std::move(observer)});
    state_->withLock([&](State& state) {
        prune(state.inputObservers);
        state.inputObservers.push_back(entry);
    });
    return Observation(entry);
}

void SimulatedDesktop::recordRequest(SystemRequest request) {
    state_->withLock([&](State& state) { state.requests.push_back(std::move(request)); });
}

void SimulatedDesktop::requestTermination() {
    const auto observers = state_->withLock([](State& state) {
        state.requests.push_back(SystemRequest{.kind = SystemRequest::Kind::terminate, .url = {}});
        return state.terminationObservers;
    });
    notify(observers, std::nullopt);
}

std::vector<SystemRequest> SimulatedDesktop::requests() const {
    return state_->get(&State::requests);
}

// MARK: Screens

void SimulatedDesktop::setScreens(std::vector<Screen> screens) {
    const auto observers = state_->withLock([&](State& state) {
        state.screens = std::move(screens);
        return state.screenObservers;
    });
    notify(observers, std::nullopt);
}

std::vector<Screen> SimulatedDesktop::screens() const {
    return state_->get(&State::screens);
}

// MARK: Panels

void SimulatedDesktop::setPanelPlacement(std::function<Rect(const Rect& requested)> placement) {
    state_->set(&State::panelPlacement, std::move(placement));
}

Rect SimulatedDesktop::placePanel(const Rect& requested) const {
    const auto [placement, screens] =
        state_->withLock([](const State& state) { return std::pair(state.panelPlacement, state.screens); });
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
    return state_->withLock([&](State& state) {
        const auto identifier = state.nextPanel++;
        auto stored = record;
        stored.identifier = identifier;
        state.panels.emplace(identifier, stored);
        return identifier;
    });
}

void SimulatedDesktop::updatePanel(const PanelRecord& record) {
    const auto observers = state_->withLock([&](State& state) {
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
    state_->withLock([&](State& state) {
        prune(state.panelObservers);
        state.panelObservers.push_back(entry);
    });
    return Observation(entry);
}

void SimulatedDesktop::removePanel(uint64_t identifier) {
    state_->withLock([&](State& state) { state.panels.erase(identifier); });
}

void SimulatedDesktop::recordPanelOrdering(uint64_t identifier, bool front) {
    state_->withLock([&](State& state) {
        if (state.panels.count(identifier) != 0) {
            state.panelOrderings.append(PanelOrdering{.panel = identifier, .front = front});
        }
    });
}

std::vector<PanelRecord> SimulatedDesktop::panels() const {
    return state_->withLock([](const State& state) {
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
    return state_->withLock([](const State& state) { return state.panelOrderings.entries(); });
}

// MARK: Pasteboard

int64_t SimulatedDesktop::pasteboardChangeCount() const {
    return state_->get(&State::changeCount);
}

std::vector<PasteboardItem> SimulatedDesktop::pasteboardItems() const {
    return state_->get(&State::pasteboard);
}

int64_t SimulatedDesktop::clearPasteboard() {
    return state_->withLock([](State& state) {
        state.pasteboard.clear();
        ++state.changeCount;
        state.pasteboardWrites.append(
            PasteboardWrite{.kind = PasteboardWrite::Kind::clear, .items = {}, .changeCount = state.changeCount});
        return state.changeCount;
    });
}

bool SimulatedDesktop::setPasteboardData(std::string_view type, std::optional<PasteboardData> data) {
    return state_->withLock([&](State& state) {
        if (state.pasteboardRefusesWrites) return false;
        if (state.pasteboard.empty()) state.pasteboard.emplace_back();
        state.pasteboard.front().setData(type, std::move(data));
        ++state.changeCount;
        state.pasteboardWrites.append(PasteboardWrite{
            .kind = PasteboardWrite::Kind::setData, .items = {state.pasteboard.front()}, .changeCount = state.changeCount});
        return true;
    });
}

bool SimulatedDesktop::setPasteboardString(std::string_view type, std::string_view text) {
    if (state_->get(&State::pasteboardRefusesStrings)) return false;
    return setPasteboardData(type, PasteboardData(text.begin(), text.end()));
}

bool SimulatedDesktop::writePasteboardObjects(std::vector<PasteboardItem> items) {
    return state_->withLock([&](State& state) {
        if (state.pasteboardRefusesWrites) return false;
        state.pasteboard.insert(state.pasteboard.end(), items.begin(), items.end());
        ++state.changeCount;
        state.pasteboardWrites.append(PasteboardWrite{
            .kind = PasteboardWrite::Kind::writeObjects, .items = std::move(items), .changeCount = state.changeCount});
        return true;
    });
}

std::vector<PasteboardWrite> SimulatedDesktop::pasteboardWrites() const {
    return state_->withLock([](const State& state) { return state.pasteboardWrites.entries(); });
}

void SimulatedDesktop::setPasteboardRefusesWrites(bool refuses) {
    state_->set(&State::pasteboardRefusesWrites, refuses);
}

void SimulatedDesktop::setPasteboardRefusesStrings(bool refuses) {
    state_->set(&State::pasteboardRefusesStrings, refuses);
}

// MARK: Alerts

void SimulatedDesktop::presentAlert(Alert alert, Continuation<std::optional<size_t>> answer) {
    const auto scripted = state_->withLock([&](State& state) -> std::optional<std::optional<size_t>> {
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
    state_->withLock([&](State& state) { state.scriptedAlertAnswers.push_back(button); });
}

bool SimulatedDesktop::answerAlert(std::optional<size_t> button) {
    const auto waiting = state_->withLock([&](State& state) -> std::shared_ptr<WaitingAlert> {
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
    return state_->withLock([](const State& state) { return state.waitingAlerts.size(); });
}

std::vector<AlertRecord> SimulatedDesktop::alerts() const {
    return state_->get(&State::alerts);
}

}  // namespace corvaline::desktop
