#include "InputEvents/Protocols/KeystrokeEventSource.h"

#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

namespace {

// A stream of one case's payloads, fed by a task that reads the physical stream; ending the
// returned stream cancels the task.
template <class Payload, class Extract>
AsyncStream<Payload> narrowed(AsyncStream<PhysicalInputEvent> physical, Extract extract) {
    auto [stream, continuation] = AsyncStream<Payload>::makeStream(StreamBufferingPolicy::unbounded());
    auto producer = Task<void>::start([physical = std::move(physical), continuation = continuation, extract]() -> Async<void> {
        while (true) {
            auto item = co_await physical.next();
            if (!item) break;
            if (auto payload = extract(*item)) continuation.yield(std::move(*payload));
        }
        continuation.finish();
    });
    continuation.setOnTermination([producer](StreamTermination) { producer.cancel(); });
    return stream;
}

}  // namespace

Async<AsyncStream<KeystrokeEvent>> KeystrokeEventSource::events() {
    auto physical = co_await physicalInputEvents();
    co_return narrowed<KeystrokeEvent>(std::move(physical), [](const PhysicalInputEvent& item) {
        const auto* keyboard = item.as<PhysicalInputEvent::Keyboard>();
        return keyboard ? std::optional<KeystrokeEvent>(keyboard->keystroke) : std::nullopt;
    });
}

Async<AsyncStream<PointerEventObservation>> KeystrokeEventSource::pointerEvents() {
    auto physical = co_await physicalInputEvents();
    co_return narrowed<PointerEventObservation>(std::move(physical), [](const PhysicalInputEvent& item) {
        const auto* pointer = item.as<PhysicalInputEvent::Pointer>();
        return pointer ? std::optional<PointerEventObservation>(pointer->observation) : std::nullopt;
    });
}

}  // namespace corvaline
