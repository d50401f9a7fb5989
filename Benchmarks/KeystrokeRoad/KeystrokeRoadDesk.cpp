#include "Benchmarks/KeystrokeRoad/KeystrokeRoadDesk.h"

#include "Benchmarks/BenchmarkDesktop.h"
#include "Tests/EndToEnd/KeystrokeRoadWorld.h"

#include "Accessibility/LiveAXReader.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Runtime/Telemetry/AcceptedSuggestionUsageRecording.h"
#include "InputEvents/Models/KeyboardModifierFlags.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "Tests/Main/Settle.h"

#include <functional>
#include <utility>

namespace corvaline::keystroke_road {
namespace {

using benchmarks::BenchmarkDesktop;
using eventservices::SimulatedHIDSource;
using SteadyClock = std::chrono::steady_clock;

constexpr uint16_t backspaceKey = 51;
constexpr uint16_t aKey = 0;

class NoUsage final : public AcceptedSuggestionUsageRecording {
public:
    void recordAcceptedSuggestion(const std::string&, const SuggestionSurfaceState&, const std::optional<std::string>&,
                                  AcceptedSuggestionSource) override {}
};

}  // namespace

struct KeystrokeRoadDesk::Parts {
    TestExecutor executor;
    eventservices::SimulatedInputSystem& system = eventservices::SimulatedInputSystem::shared();
    int32_t process = 0;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    std::shared_ptr<InferenceEngine> engine = InferenceEngine::make(backend);
    std::shared_ptr<InferenceEngine> previous;
    std::unique_ptr<KeystrokeRoadStack> stack;

    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        testing::drive(executor, task);
        executor.runUntilIdle();
    }
};

KeystrokeRoadDesk::KeystrokeRoadDesk() : parts_(std::make_unique<Parts>()) {
    BenchmarkDesktop::reset();
    parts_->process = BenchmarkDesktop::launch(oneFieldFixture(CORVALINE_FIXTURES_DIR));
    BenchmarkDesktop::activate(parts_->process);
    parts_->previous = InferenceEngine::replaceSharedForTesting(parts_->engine);
    ApplicationModelEngine::resetSelectionForTesting();
    resetIdleModelPreparationForTesting();
    parts_->run([engine = parts_->engine]() -> Async<void> {
        co_await engine->load();
        co_await engine->ready();
    });
    parts_->stack =
        std::make_unique<KeystrokeRoadStack>(parts_->process, std::make_shared<LiveAXReader>(), std::make_shared<NoUsage>());
    parts_->run([this] { return parts_->stack->start(); });
    settle();
}

KeystrokeRoadDesk::~KeystrokeRoadDesk() {
    parts_->run([this] { return parts_->stack->stop(); });
    settle();
    parts_->stack.reset();
    parts_->executor.runUntilIdle();
    resetIdleModelPreparationForTesting();
    InferenceEngine::replaceSharedForTesting(parts_->previous);
    ApplicationModelEngine::resetSelectionForTesting();
    BenchmarkDesktop::reset();
}

KeystrokeRoadStack& KeystrokeRoadDesk::stack() { return *parts_->stack; }

size_t KeystrokeRoadDesk::requests() const { return BenchmarkDesktop::accessibilityRequestCount(); }

void KeystrokeRoadDesk::clearRequests() { BenchmarkDesktop::clearAccessibilityRequests(); }

bool KeystrokeRoadDesk::settle() {
    return testing::settle(
        parts_->executor, std::chrono::milliseconds(300), [this] { return parts_->system.waitUntilIdle(); },
        2000);
}

bool KeystrokeRoadDesk::press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
    return SimulatedHIDSource::keyDown(keyCode, flags, characters) && settle() &&
           SimulatedHIDSource::keyUp(keyCode, flags, characters) && settle();
}

std::optional<KeystrokeRoadDesk::Delivery> KeystrokeRoadDesk::timedPress(uint16_t keyCode, uint64_t flags,
                                                                         std::u16string_view characters) {
    const auto downStart = SteadyClock::now();
    if (!SimulatedHIDSource::keyDown(keyCode, flags, characters)) return std::nullopt;
    const auto down = SteadyClock::now() - downStart;
    if (!settle()) return std::nullopt;
    const auto upStart = SteadyClock::now();
    if (!SimulatedHIDSource::keyUp(keyCode, flags, characters)) return std::nullopt;
    const auto up = SteadyClock::now() - upStart;
    if (!settle()) return std::nullopt;
    return Delivery{.down = down, .up = up};
}

std::string KeystrokeRoadDesk::field() const {
    return BenchmarkDesktop::focusedFieldText(parts_->process).value_or(std::string());
}

std::string KeystrokeRoadDesk::ghostText() const { return BenchmarkDesktop::topPanelText().value_or(std::string()); }

bool KeystrokeRoadDesk::suggest() {
    if (!field().empty() && !(press(aKey, KeyboardModifierFlags::command.rawValue, u"a") && press(backspaceKey, 0, u"\x7f"))) {
        return false;
    }
    // Every key asks the engine; only the last one is scripted an answer.
    if (!SimulatedHIDSource::typeText(u"Thanks for the up") || !settle()) return false;
    parts_->backend->enqueue(
        {.prefixes = {"ated", "ated the", "ated the schedule", "ated the schedule for", "ated the schedule for today"}});
    if (!SimulatedHIDSource::typeText(u"d") || !settle()) return false;
    return field() == kDraft && !ghostText().empty();
}

}  // namespace corvaline::keystroke_road
