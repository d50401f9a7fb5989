// One typed key through the runtime router to an adapter that returns at once: for a native app
// settled by bundle identifier, and for a browser page whose snapshot in force is reused.

#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRoutingAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Apps/Slack/SlackApp.h"
#include "Apps/Teams/TeamsApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using benchmarks::BenchmarkDesktop;

const std::string slackBundle{SlackApp::bundleId};
const std::string chromeBundle{chromeBrowserHost.bundleId};

template <class Base>
class ImmediateAdapter : public Base {
public:
    ImmediateAdapter(std::string identifier, std::string bundleId)
        : identifier_(std::move(identifier)), bundleId_(std::move(bundleId)) {}

    std::string runtimeAdapterID() const override { return identifier_; }
    bool canHandle(const std::string& targetBundleId) const override { return targetBundleId == bundleId_; }
    Async<void> handle(KeystrokeEvent, std::optional<SuggestionOpportunity>, std::string) override {
        ++handled;
        co_return;
    }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh) override { co_return; }
    void cancelPendingWork(const std::string&) override {}
    Async<void> reset(std::optional<std::string>, std::string) override { co_return; }

    int64_t handled = 0;

private:
    std::string identifier_;
    std::string bundleId_;
};

class ImmediateBrowserAdapter final : public ImmediateAdapter<RuntimeBrowserRoutingAdapter> {
public:
    using ImmediateAdapter::ImmediateAdapter;
    using ImmediateAdapter::routingDecision;
    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot&) override {}
    void clearBrowserHostObservation() override {}
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&, const std::string&,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return snapshot.isAvailable() ? RuntimeAdapterRoutingDecision::handle : RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&, const std::string&,
                                                  const RuntimeBrowserRouteSnapshot&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&, const std::string&,
                                                  const RuntimeBrowserRouteSnapshot&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
};

KeystrokeEvent typedKey(int32_t processIdentifier) {
    KeystrokeEvent event;
    event.targetProcessIdentifier = processIdentifier;
    event.keyCode = 0;
    event.characters = std::string(1, 'a');
    event.type = KeystrokeType::character("a");
    return event;
}

void routeKeys(benchmark::State& state, const std::string& bundleId, int32_t processIdentifier) {
    TestExecutor executor;
    auto slack = std::make_shared<ImmediateAdapter<RuntimeAdapter>>("slack.nativeMac", slackBundle);
    auto teams = std::make_shared<ImmediateAdapter<RuntimeAdapter>>("teams.nativeMac", std::string(TeamsApp::bundleId));
    auto gmail = std::make_shared<ImmediateBrowserAdapter>("gmail.chrome", chromeBundle);
    auto router = std::make_shared<RuntimePipelineRouter>(std::vector<std::shared_ptr<RuntimeAdapter>>{slack, teams, gmail},
                                                          RuntimeTabCaptureGate::make());
    const auto key = typedKey(processIdentifier);
    auto task = Task<void>::start([&]() -> Async<void> {
        co_await router->handle(key, std::nullopt, bundleId);  // the first key observes the page
        for (auto _ : state) co_await router->handle(key, std::nullopt, bundleId);
    });
    executor.runUntilIdle();
    if (!task.isFinished() || slack->handled + gmail->handled != static_cast<int64_t>(state.iterations()) + 1) {
        state.SkipWithError("keys were not routed");
    }
}

void NativeAppKeystroke(benchmark::State& state) { routeKeys(state, slackBundle, 4101); }

void BrowserPageKeystrokeReusingTheSnapshot(benchmark::State& state) {
    BenchmarkDesktop::reset();
    const auto pid = BenchmarkDesktop::launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" /
                                              "Chrome" / "two-windows-docs-and-gmail.json");
    routeKeys(state, chromeBundle, pid);
    BenchmarkDesktop::reset();
}

BENCHMARK(NativeAppKeystroke);
BENCHMARK(BrowserPageKeystrokeReusingTheSnapshot);

}  // namespace
}  // namespace corvaline
