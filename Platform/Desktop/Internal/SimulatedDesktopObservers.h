#pragma once

// The simulated desktop's own records of who observes it, and the state it keeps under its lock,
// shared by its sources (SimulatedDesktop.cpp, SimulatedDesktop+Input.cpp,
// SimulatedDesktop+Observers.cpp).

#include "Platform/Desktop/SimulatedDesktop.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/BoundedLog.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Locked.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::desktop {

struct SimulatedDesktop::Observer {
    std::function<void(const RunningApplication&)> withApplication;
    std::function<void()> plain;
};

struct SimulatedDesktop::PanelObserver {
    std::function<void(const PanelRecord&)> changed;
};

struct SimulatedDesktop::Monitor {
    uint64_t mask = 0;
    std::function<void(const eventservices::Event&)> handler;
};

struct SimulatedDesktop::InputObserver {
    std::function<void(int32_t)> observer;
};

struct SimulatedDesktop::WaitingAlert {
    size_t record = 0;
    Continuation<std::optional<size_t>> answer;
};

struct SimulatedDesktop::State {
    std::shared_ptr<ax::SimulatedAccessibilityHost> accessibility{};
    std::map<int32_t, RunningApplication> applications{};
    std::optional<int32_t> front{};
    // Applications in the order they were last in front, the latest last.
    std::vector<int32_t> frontHistory{};
    std::optional<std::string> ownBundleIdentifier{};
    std::vector<Screen> screens{};
    std::function<Rect(const Rect&)> panelPlacement{};
    std::map<uint64_t, PanelRecord> panels{};
    uint64_t nextPanel = 1;
    BoundedLog<PanelOrdering> panelOrderings{recordCapacity};
    std::vector<PasteboardItem> pasteboard{};
    int64_t changeCount = 0;
    bool pasteboardRefusesWrites = false;
    bool pasteboardRefusesStrings = false;
    BoundedLog<PasteboardWrite> pasteboardWrites{recordCapacity};
    std::deque<std::optional<size_t>> scriptedAlertAnswers{};
    std::deque<std::shared_ptr<WaitingAlert>> waitingAlerts{};
    std::vector<AlertRecord> alerts{};
    std::vector<SystemRequest> requests{};
    std::vector<std::weak_ptr<Observer>> activationObservers{};
    std::vector<std::weak_ptr<Observer>> screenObservers{};
    std::vector<std::weak_ptr<Observer>> terminationObservers{};
    std::vector<std::weak_ptr<PanelObserver>> panelObservers{};
    std::vector<std::weak_ptr<Monitor>> monitors{};
    std::vector<std::weak_ptr<InputObserver>> inputObservers{};
};

// Drops the entries whose observer has gone.
template <class Entry>
inline void prune(std::vector<std::weak_ptr<Entry>>& entries) {
    std::erase_if(entries, [](const std::weak_ptr<Entry>& entry) { return entry.expired(); });
}

}  // namespace corvaline::desktop
