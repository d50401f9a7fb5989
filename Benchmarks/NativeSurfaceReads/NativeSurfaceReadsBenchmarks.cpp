// The reads a native-app adapter makes on every refresh, render and injection, against a
// simulated Messages conversation of 256 messages: the state read (no transcript) and the
// contracts read (the whole read window of the transcript); and Outlook's state read (the text
// before the caret, never the subject or the quote) on a reply with a quoted message.

#include "Accessibility/LiveAXReader.h"
#include "Apps/Messages/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "Apps/Messages/MessagesApp.h"
#include "Apps/Outlook/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

std::string conversation(int messages) {
    std::string children;
    for (int index = 1; index <= messages; ++index) {
        if (index > 1) children += ",";
        children += R"({"attributes": {"AXRole": "AXGroup", "AXDescription": "Ada Lovelace, Message )" +
                    std::to_string(index) + R"(, 12:01", "AXPosition": {"point": [220, 120]}, "AXSize": {"size": [300, 20]}}})";
    }
    return R"({
  "application": {"processIdentifier": 5201, "bundleIdentifier": ")" +
           std::string(MessagesApp::bundleId) + R"(", "name": "Messages"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedUIElement": {"element": "compose"}},
    "children": [{"id": "window",
      "attributes": {"AXRole": "AXWindow", "AXTitle": "Ada Lovelace"},
      "children": [
        {"id": "transcript", "attributes": {"AXRole": "AXScrollArea", "AXIdentifier": "TranscriptCollectionView",
                                            "AXDescription": "Messages"}, "children": [)" +
           children + R"(]},
        {"id": "compose",
         "attributes": {"AXRole": "AXTextField", "AXIdentifier": "messageBodyField", "AXDescription": "Message",
                        "AXPlaceholderValue": "iMessage", "AXWindow": {"element": "window"}},
         "editable": {"text": "See you at", "frame": [220, 540, 400, 36], "inset": [8, 10],
                      "font": {"name": "Helvetica", "size": 13}, "lineHeight": 16, "focused": true}}]}]}})";
}

template <class Adapter, class Launch, class Read>
void measure(benchmark::State& state, Launch launch, Read read) {
    benchmarks::BenchmarkDesktop::reset();
    const int32_t processIdentifier = launch();
    const auto host = benchmarks::BenchmarkDesktop::accessibility();
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const LiveAXReader reader;
    const Adapter adapter;
    host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(adapter, root, reader));
        ++reads;
    }
    state.counters["requestsPerRead"] =
        benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(reads));
    benchmarks::BenchmarkDesktop::reset();
}

template <class Read>
void measureMessages(benchmark::State& state, Read read) {
    measure<MessagesNativeMacSurfaceAdapter>(
        state, [] { return benchmarks::BenchmarkDesktop::launchFromJSON(conversation(256)); }, read);
}

void messagesStateRead(benchmark::State& state) {
    measureMessages(state, [](const auto& adapter, const auto& root, const auto& reader) {
        return adapter.suggestionSurfaceState(root, 1, reader).has_value();
    });
}
BENCHMARK(messagesStateRead)->Unit(benchmark::kMicrosecond);

void messagesContractsRead(benchmark::State& state) {
    measureMessages(state, [](const auto& adapter, const auto& root, const auto& reader) {
        return adapter.surfaceContracts(root, 1, reader).has_value();
    });
}
BENCHMARK(messagesContractsRead)->Unit(benchmark::kMicrosecond);

void outlookStateRead(benchmark::State& state) {
    const auto fixture =
        std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / "Outlook" / "reply-quoted.json";
    measure<OutlookNativeMacSurfaceAdapter>(
        state, [&] { return benchmarks::BenchmarkDesktop::launch(fixture); },
        [](const auto& adapter, const auto& root, const auto& reader) {
            return adapter.suggestionSurfaceState(root, 1, reader).has_value();
        });
}
BENCHMARK(outlookStateRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
