// The road of one keystroke on the simulated desktop, as the end-to-end tests build it: the real
// tap thread, gate, input controller, runtime adapter, pipeline, panel and keyboard injector, the
// scripted engine backend answering at once (the model's own time is the engine benchmark's).
// Each iteration starts, untimed, from ghost text on screen. The time reported is the system's
// own: the main thread's from the key's arrival in the ordered stream, without the simulated
// input system's hand-over of each key event to and from the tap thread, whose average is
// reported apart ("tapDeliveryUs", the key's down and up together). The accessibility requests
// the road made are counted per iteration from the simulated host's accounting.

#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Tests/EndToEnd/KeystrokeRoadWorld.h"

#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvaline::keystroke_road {
namespace CORVALINE_FILE_LOCAL {

using eventservices::SimulatedHIDSource;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

constexpr uint16_t tabKey = 48;
constexpr uint16_t backspaceKey = 51;
constexpr uint16_t aKey = 0;
const std::string kDraft = "Thanks for the upd";

// One desk: the app in front, the road running, the scripted engine behind the application's
// model selection.
class Desk final {
public:
    Desk() {
        desktop_.reset();
        process_ = desktop_.launch(oneFieldFixture(CORVALINE_FIXTURES_DIR));
        desktop_.activate(process_);
        previous_ = InferenceEngine::replaceSharedForTesting(engine_);
        ApplicationModelEngine::resetSelectionForTesting();
        LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
        run([engine = engine_]() -> Async<void> {
            co_await engine->load();
            co_await engine->ready();
        });
        stack_ = std::make_unique<KeystrokeRoadStack>(process_, std::make_shared<LiveAXReader>(), std::make_shared<NoUsage>());
        run([this] {
            return stack_->controller->start(InputStartPreflightReport{.frontmostBundleId = std::string(kBundle)},
                                             stack_->appState, false);
        });
        settle();
    }
    ~Desk() {
        run([this] { return stack_->controller->stop(); });
        settle();
        stack_.reset();
        executor_.runUntilIdle();
        LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
        InferenceEngine::replaceSharedForTesting(previous_);
        ApplicationModelEngine::resetSelectionForTesting();
        desktop_.reset();
    }

    KeystrokeRoadStack& stack() { return *stack_; }
    ax::SimulatedAccessibilityHost& host() { return *desktop_.accessibility(); }

    // The tap thread and the main executor until both are idle, with the timers of the next
    // 300 ms of virtual time.
    bool settle() {
        const uint64_t horizon = corvaline::Clock::uptimeNanoseconds() + 300'000'000;
        for (int round = 0; round < 2000; ++round) {
            if (!system_.waitUntilIdle()) return false;
            executor_.runUntilIdle();
            if (system_.waitUntilIdle() && executor_.hasReadyJobs()) continue;
            const std::optional<uint64_t> next = executor_.nextTimerDeadline();
            if (!next || *next > horizon) return true;
            executor_.advanceToNextTimer();
        }
        return false;
    }

    bool press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
        return SimulatedHIDSource::keyDown(keyCode, flags, characters) && settle() &&
               SimulatedHIDSource::keyUp(keyCode, flags, characters) && settle();
    }

    // How long the input system took to hand a key's two events over.
    struct Delivery {
        Clock::duration down;
        Clock::duration up;
        Clock::duration both() const { return down + up; }
    };
    // A press, answering its delivery.
    std::optional<Delivery> timedPress(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
        const auto downStart = Clock::now();
        if (!SimulatedHIDSource::keyDown(keyCode, flags, characters)) return std::nullopt;
        const auto down = Clock::now() - downStart;
        if (!settle()) return std::nullopt;
        const auto upStart = Clock::now();
        if (!SimulatedHIDSource::keyUp(keyCode, flags, characters)) return std::nullopt;
        const auto up = Clock::now() - upStart;
        if (!settle()) return std::nullopt;
        return Delivery{.down = down, .up = up};
    }

    std::string field() const {
        const auto contents = desktop_.focusedField(process_);
        return contents ? contents->text : std::string();
    }
    std::string ghostText() const {
        const auto panels = desktop_.visiblePanels();
        return panels.empty() ? std::string() : panels.back().content.text;
    }

    // An empty field, the opening words typed and the scripted answer on screen.
    bool suggest() {
        if (!field().empty() && !(press(aKey, KeyboardModifierFlags::command.rawValue, u"a") && press(backspaceKey, 0, u"\x7f"))) {
            return false;
        }
        // Every key asks the engine; only the last one is scripted an answer.
        if (!SimulatedHIDSource::typeText(u"Thanks for the up") || !settle()) return false;
        backend_->enqueue({.prefixes = {"ated", "ated the", "ated the schedule", "ated the schedule for", "ated the schedule for today"}});
        if (!SimulatedHIDSource::typeText(u"d") || !settle()) return false;
        return field() == kDraft && !ghostText().empty();
    }

private:
    class NoUsage final : public AcceptedSuggestionUsageRecording {
    public:
        void recordAcceptedSuggestion(const std::string&, const SuggestionSurfaceState&, const std::optional<std::string>&,
                                      AcceptedSuggestionSource) override {}
    };

    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        for (int timers = 0; !task.isFinished() && timers < 1000; ++timers) {
            executor_.runUntilIdle();
            if (!task.isFinished() && !executor_.advanceToNextTimer()) break;
        }
        executor_.runUntilIdle();
    }

    TestExecutor executor_;
    desktop::SimulatedDesktop& desktop_ = desktop::SimulatedDesktop::shared();
    eventservices::SimulatedInputSystem& system_ = eventservices::SimulatedInputSystem::shared();
    int32_t process_ = 0;
    std::shared_ptr<ScriptedInferenceBackend> backend_ = ScriptedInferenceBackend::make();
    std::shared_ptr<InferenceEngine> engine_ = InferenceEngine::make(backend_);
    std::shared_ptr<InferenceEngine> previous_;
    std::unique_ptr<KeystrokeRoadStack> stack_;
};

// Types the suggestion's next character. `projectionOnly`: the time until the ghost text moved,
// else until the key's refresh has settled too.
void typedCharacter(benchmark::State& state, bool projectionOnly) {
    Desk desk;
    std::optional<Clock::time_point> projected;
    std::optional<size_t> requestsAtProjection;
    std::string expected;
    desk.stack().output->willRender = [&](const SuggestionDisplayPlan& plan) {
        // The rest of the suggestion, with any units it now reveals after a word ends.
        if (!projected && plan.suggestionText().starts_with(expected)) {
            projected = Clock::now();
            requestsAtProjection = desk.host().requests().size();
        }
    };
    double requests = 0;
    double requestsBeforeProjection = 0;
    double tapDelivery = 0;
    for (auto _ : state) {
        if (desk.ghostText().size() < 2 && !desk.suggest()) {
            state.SkipWithError("no ghost text");
            break;
        }
        const std::string ghost = desk.ghostText();
        expected = ghost.substr(1);
        projected.reset();
        desk.host().clearRequests();
        const std::u16string key(1, static_cast<char16_t>(ghost[0]));
        const auto start = Clock::now();
        const auto delivery = desk.timedPress(SimulatedHIDSource::keyFor(key[0])->keyCode, 0, key);
        if (!delivery) {
            state.SkipWithError("the key did not settle");
            break;
        }
        const auto end = Clock::now();
        if (!projected || !desk.ghostText().starts_with(expected)) {
            state.SkipWithError("the ghost text did not advance");
            break;
        }
        // The key-up's hand-over comes after the projection.
        state.SetIterationTime(projectionOnly ? seconds(*projected - start - delivery->down)
                                              : seconds(end - start - delivery->both()));
        tapDelivery += seconds(delivery->both()) * 1e6;
        requests += static_cast<double>(desk.host().requests().size());
        requestsBeforeProjection += static_cast<double>(*requestsAtProjection);
    }
    state.counters["tapDeliveryUs"] = benchmark::Counter(tapDelivery, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsPerKeystroke"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsBeforeProjection"] =
        benchmark::Counter(requestsBeforeProjection, benchmark::Counter::kAvgIterations);
}

void projectedKeystroke(benchmark::State& state) { typedCharacter(state, true); }
void keystrokeWithSurfaceRefresh(benchmark::State& state) { typedCharacter(state, false); }

// Tab on a fresh suggestion, until its first unit is typed into the field and the road is idle,
// the refresh that follows included.
void acceptedTab(benchmark::State& state) {
    Desk desk;
    double requests = 0;
    double tapDelivery = 0;
    for (auto _ : state) {
        if (!desk.suggest()) {
            state.SkipWithError("no ghost text");
            break;
        }
        desk.host().clearRequests();
        const auto start = Clock::now();
        const auto delivery = desk.timedPress(tabKey, 0, u"\t");
        if (!delivery) {
            state.SkipWithError("the Tab did not settle");
            break;
        }
        const auto end = Clock::now();
        if (desk.field() != kDraft + "ated") {
            state.SkipWithError("the Tab typed nothing");
            break;
        }
        state.SetIterationTime(seconds(end - start - delivery->both()));
        tapDelivery += seconds(delivery->both()) * 1e6;
        requests += static_cast<double>(desk.host().requests().size());
    }
    state.counters["tapDeliveryUs"] = benchmark::Counter(tapDelivery, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsPerTab"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
}

BENCHMARK(projectedKeystroke)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(keystrokeWithSurfaceRefresh)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(acceptedTab)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace corvaline::keystroke_road

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
