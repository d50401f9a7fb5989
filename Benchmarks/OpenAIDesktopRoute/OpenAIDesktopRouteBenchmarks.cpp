// The route of one keystroke in the OpenAI desktop app's Codex task composer, as the ChatGPT and
// Codex adapters ask the shared resolver for it: from the typing route while the user types in a
// proven composer, from the remembered focus token, and from a full live probe.

#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t processIdentifier = 6501;

std::string fixture() {
    std::ifstream file(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility/OpenAIDesktop/codex-task-composer.json");
    std::ostringstream json;
    json << file.rdbuf();
    return json.str();
}

struct Desktop {
    Desktop() { host->loadApplicationFromJSON(fixture()); }
    std::shared_ptr<ax::SimulatedAccessibilityHost> host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
};

// Every key is a new event: the per-event cache never answers.
KeystrokeEvent key(KeystrokeType type) {
    static double timestamp = 0;
    KeystrokeEvent event;
    event.timestamp = ++timestamp;
    event.targetProcessIdentifier = processIdentifier;
    event.type = std::move(type);
    return event;
}

// The live probe and validator, as the resolver's default binds them, counting their calls.
struct CountingResolver {
    CountingResolver()
        : resolver(
              [this](int32_t process, OpenAIDesktopRouteReadIntent intent) {
                  ++probes;
                  return probe->read(process, intent);
              },
              [this](int32_t process, OpenAIDesktopSurfaceRoute expected, const OpenAIDesktopRouteFocusToken& token) {
                  ++validations;
                  return probe->validate(token, process, expected);
              }) {}
    std::shared_ptr<OpenAIDesktopLiveRouteProbe> probe = std::make_shared<OpenAIDesktopLiveRouteProbe>();
    int probes = 0;
    int validations = 0;
    OpenAIDesktopRuntimeRouteResolver resolver;
};

// Requests, probes and validations of the one key measured before the loop.
template <class Route>
void count(benchmark::State& state, Desktop& desktop, CountingResolver& counting, Route route) {
    desktop.host->clearRequests();
    counting.probes = 0;
    counting.validations = 0;
    route();
    state.counters["requests"] = static_cast<double>(desktop.host->requests().size());
    state.counters["probes"] = counting.probes;
    state.counters["validations"] = counting.validations;
}

void expectCodex(OpenAIDesktopSurfaceRoute route) {
    if (route != OpenAIDesktopSurfaceRoute::codex) throw std::logic_error("the key does not route to Codex");
}

// A letter after a letter: the typing route answers.
void BM_KeystrokeRouteFromTheTypingRoute(benchmark::State& state) {
    Desktop desktop;
    CountingResolver counting;
    OpenAIDesktopRuntimeRouteResolver& resolver = counting.resolver;
    expectCodex(resolver.route(key(KeystrokeType::character("a"))));
    count(state, desktop, counting, [&] { expectCodex(resolver.route(key(KeystrokeType::character("b")))); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolver.route(key(KeystrokeType::character("c"))));
    }
}
BENCHMARK(BM_KeystrokeRouteFromTheTypingRoute)->Unit(benchmark::kMicrosecond);

// An arrow after a proven key: no typing route, the remembered focus token is validated.
void BM_KeystrokeRouteFromTheFocusToken(benchmark::State& state) {
    Desktop desktop;
    CountingResolver counting;
    OpenAIDesktopRuntimeRouteResolver& resolver = counting.resolver;
    expectCodex(resolver.route(key(KeystrokeType::character("a"))));
    count(state, desktop, counting, [&] {
        expectCodex(resolver.route(key(KeystrokeType::navigation(KeystrokeType::NavigationDirection::left))));
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolver.route(key(KeystrokeType::navigation(KeystrokeType::NavigationDirection::left))));
        state.PauseTiming();
        desktop.host->clearRequests();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeRouteFromTheFocusToken)->Unit(benchmark::kMicrosecond);

// The first key the resolver sees: a full live probe of the focused element.
void BM_KeystrokeRouteFromAFullProbe(benchmark::State& state) {
    Desktop desktop;
    {
        CountingResolver counting;
        count(state, desktop, counting, [&] { expectCodex(counting.resolver.route(key(KeystrokeType::character("a")))); });
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto resolver = std::make_unique<OpenAIDesktopRuntimeRouteResolver>();
        desktop.host->clearRequests();
        state.ResumeTiming();
        benchmark::DoNotOptimize(resolver->route(key(KeystrokeType::character("a"))));
        state.PauseTiming();
        resolver.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeRouteFromAFullProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
