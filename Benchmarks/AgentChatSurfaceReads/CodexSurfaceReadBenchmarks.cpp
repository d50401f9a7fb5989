// The reads of the Codex task composer in a thread of 15 exchanges (90 top-level children): the
// state read made on every keystroke (router and composer; no thread scope, no thread), the
// contracts read on the caller's thread, and the same contracts read as the runtime makes it,
// off the main thread on the Codex read executor and back on the main run loop.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

std::string exchange(int index) {
    const auto number = std::to_string(index);
    std::string text = R"({"attributes": {"AXRole": "AXHeading", "AXTitle": "You said:", "AXDOMClassList": ["sr-only", "select-none"]}},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["bg-token-foreground/5", "max-w-[77%]"]}, "children": [
        {"attributes": {"AXRole": "AXStaticText", "AXValue": "Why does step )";
    text += number;
    text += R"( fail?"}}]},
      {"attributes": {"AXRole": "AXHeading", "AXTitle": "ChatGPT said:", "AXDOMClassList": ["sr-only", "select-none"]}},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_markdownText_9f"]}, "children": [
        {"attributes": {"AXRole": "AXStaticText", "AXValue": "The linker misses a library in step )";
    text += number;
    text += R"(."}}]},
      {"attributes": {"AXRole": "AXButton", "AXDescription": "Copy message", "AXDOMClassList": []}},
      {"attributes": {"AXRole": "AXButton", "AXDescription": "Fork from this point", "AXDOMClassList": []}})";
    return text;
}

std::string taskView(int exchanges) {
    std::string children;
    for (int index = 0; index < exchanges; ++index) {
        if (index > 0) children += ",";
        children += exchange(index);
    }
    std::string tree = R"({
  "application": {"processIdentifier": 6904, "bundleIdentifier": ")" +
                       std::string(OpenAIDesktopHost::bundleId) + R"(", "name": "Codex"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXEnhancedUserInterface": true,
                   "AXFocusedUIElement": {"element": "composer"}, "AXFocusedWindow": {"element": "window"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "Fix the build"}, "children": [
      {"id": "webArea", "attributes": {"AXRole": "AXWebArea"}, "children": [
        {"id": "main", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkMain"}, "children": [
          {"id": "thread", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["thread-scroll-container"]}, "children": [
            {"id": "transcript", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": []}, "children": [)";
    tree += children;
    tree += R"(]},
            {"id": "composerArea", "attributes": {"AXRole": "AXGroup"}, "children": [
              {"id": "composer",
               "attributes": {"AXRole": "AXTextArea", "AXDOMClassList": ["ProseMirror", "ProseMirror-focused"],
                              "AXWindow": {"element": "window"}},
               "editable": {"text": "Now add a test", "frame": [320, 640, 560, 44], "inset": [10, 12],
                            "font": {"name": ".AppleSystemUIFont", "size": 14}, "lineHeight": 20, "advance": 8,
                            "focused": true}}]}]}]}]}]}]}})";
    return tree;
}

template <class Read>
void measure(benchmark::State& state, Read read) {
    benchmarks::BenchmarkDesktop::reset();
    const int32_t processIdentifier = benchmarks::BenchmarkDesktop::launchFromJSON(taskView(15));
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const CodexNativeMacSurfaceAdapter adapter(std::make_shared<CodexResponseSelectionCaptureStore>());
    if (!read(adapter, root)) {
        state.SkipWithError("the composer was not read");
        return;
    }
    benchmarks::BenchmarkDesktop::clearAccessibilityRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(adapter, root));
        ++reads;
    }
    state.counters["requestsPerRead"] =
        benchmark::Counter(static_cast<double>(benchmarks::BenchmarkDesktop::accessibilityRequestCount()) /
                           static_cast<double>(reads));
    benchmarks::BenchmarkDesktop::reset();
}

void codexStateRead(benchmark::State& state) {
    measure(state, [](const auto& adapter, const auto& root) { return adapter.suggestionSurfaceState(root, 1).has_value(); });
}
BENCHMARK(codexStateRead)->Unit(benchmark::kMicrosecond);

void codexContractsRead(benchmark::State& state) {
    measure(state, [](const auto& adapter, const auto& root) {
        const auto contracts = adapter.surfaceContracts(root, 1);
        return contracts && contracts->product.transcriptEvidence.template is<CodexTranscriptEvidence::Proven>();
    });
}
BENCHMARK(codexContractsRead)->Unit(benchmark::kMicrosecond);

// From the start of the task on the main run loop to its result back there.
void codexOffMainContractsRead(benchmark::State& state) {
    measure(state, [](const CodexNativeMacSurfaceAdapter& adapter, const std::optional<AXUIElement>& root) {
        using Read = std::optional<CodexNativeMacSurfaceAdapter::Contracts>;
        auto task = Task<Read>::start([&adapter, &root]() -> Async<Read> {
            co_return co_await adapter.surfaceContractsOffMain(root, 1);
        });
        auto& loop = MainRunLoop::shared();
        while (!task.isFinished()) loop.drainReady();
        const auto contracts = task.result();
        return contracts && contracts->product.transcriptEvidence.is<CodexTranscriptEvidence::Proven>();
    });
}
BENCHMARK(codexOffMainContractsRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
