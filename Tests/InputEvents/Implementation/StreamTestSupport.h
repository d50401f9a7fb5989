#pragma once

// Reading the ordered input stream in tests: a task collects what a stream yields, and each
// item is described in one line so that whole sequences compare at a glance.

#include "InputEvents/Models/PhysicalInputEvent.h"
#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/Task.h"

#include <memory>
#include <string>
#include <vector>

namespace corvaline::testing {

template <class T>
struct Collected {
    std::vector<T> items;
    bool ended = false;
};

// Runs on the main executor: the test runs it until idle to see what arrived.
template <class T>
std::shared_ptr<Collected<T>> collect(AsyncStream<T> stream) {
    auto collected = std::make_shared<Collected<T>>();
    Task<void>::start([stream = std::move(stream), collected]() -> Async<void> {
        while (true) {
            auto item = co_await stream.next();
            if (!item) break;
            collected->items.push_back(std::move(*item));
        }
        collected->ended = true;
    });
    return collected;
}

inline std::string describe(const PointerEventObservation& pointer) {
    return "pointer " + std::string(name(pointer.phase)) + " g" + std::to_string(pointer.gestureIdentifier) + " s" +
           std::to_string(pointer.sequence);
}

inline std::string describe(const PhysicalInputEvent& item) {
    if (const auto* keyboard = item.as<PhysicalInputEvent::Keyboard>()) {
        return "key " + keyboard->keystroke.characters.value_or("?");
    }
    if (const auto* pointer = item.as<PhysicalInputEvent::Pointer>()) return describe(pointer->observation);
    if (const auto* cancelled = item.as<PhysicalInputEvent::PointerCaptureCancelled>()) {
        const auto& cancellation = cancelled->cancellation;
        return "cancel g" + (cancellation.gestureIdentifier ? std::to_string(*cancellation.gestureIdentifier) : "-") +
               " s" + std::to_string(cancellation.sequence) + " " + std::string(name(cancellation.reason));
    }
    const auto& change = item.as<PhysicalInputEvent::EventPostAccessChanged>()->change;
    if (const auto* revoked = change.as<EventPostAccessChange::Revoked>()) {
        return "access revoked " + std::string(name(revoked->reason));
    }
    return "access restorable";
}

template <class T>
std::vector<std::string> describeAll(const std::vector<T>& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) lines.push_back(describe(item));
    return lines;
}

}  // namespace corvaline::testing
