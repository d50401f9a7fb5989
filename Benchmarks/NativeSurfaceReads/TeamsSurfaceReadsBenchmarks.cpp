// Teams' reads against a simulated chat of 128 messages: the state read on every keystroke, which
// takes the candidate lease and reads no chat pane, and the contracts read, which walks the pane
// from the newest message up.

#include "Accessibility/LiveAXReader.h"
#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceAdapter.h"
#include "Apps/Teams/TeamsApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

std::string chat(int messages) {
    std::string regions;
    for (int index = 1; index <= messages; ++index) {
        const auto key = std::to_string(1700000000 + index);
        if (index > 1) regions += ",";
        regions += R"({"attributes": {"AXRole": "AXGroup"}, "children": [
          {"attributes": {"AXRole": "AXGroup", "AXDOMIdentifier": "author-)" +
                   key + R"("}, "children": [
            {"attributes": {"AXRole": "AXStaticText", "AXValue": "Grace Hopper"}}]},
          {"attributes": {"AXRole": "AXGroup", "AXDOMIdentifier": "content-)" +
                   key + R"(",
                          "AXPosition": {"point": [320, 200]}, "AXSize": {"size": [600, 24]}}, "children": [
            {"attributes": {"AXRole": "AXGroup"}, "children": [
              {"attributes": {"AXRole": "AXStaticText", "AXValue": "Message )" +
                   std::to_string(index) + R"("}}]}]}]})";
    }
    return R"({
  "application": {"processIdentifier": 7301, "bundleIdentifier": ")" +
           std::string(TeamsApp::bundleId) + R"(", "name": "Teams"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"}, "AXFocusedUIElement": {"element": "web-area"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "Chat | Design review",
                                                "AXPosition": {"point": [0, 0]}, "AXSize": {"size": [1200, 900]}},
      "children": [{"id": "web-area", "attributes": {"AXRole": "AXWebArea", "AXFocusedUIElement": {"element": "compose"}},
        "children": [
          {"attributes": {"AXRole": "AXGroup", "AXDOMIdentifier": "chat-pane"}, "children": [
            {"attributes": {"AXRole": "AXList", "AXDOMIdentifier": "chat-pane-list"}, "children": [)" +
           regions + R"(]}]},
          {"id": "compose",
           "attributes": {"AXRole": "AXTextArea", "AXDescription": "Type a message", "AXPlaceholderValue": "Type a message",
                          "AXDOMIdentifier": "new-message-input", "ChromeAXNodeId": "5127", "AXWindow": {"element": "window"},
                          "AXSelectedTextMarkerRange": {"textMarkerRange": ["caret", "caret"]}},
           "parameterized": {"AXBoundsForTextMarkerRange": [{"answer": {"rect": [392, 818, 1, 20]}}]},
           "editable": {"text": "Looks good", "frame": [300, 800, 800, 60], "inset": [12, 20],
                        "font": {"name": "Helvetica", "size": 14}, "lineHeight": 20, "advance": 8, "focused": true},
           "children": [{"attributes": {"AXRole": "AXGroup"}, "children": [
             {"attributes": {"AXRole": "AXStaticText", "AXValue": "Looks good"}}]}]}]}]}]}})";
}

template <class Read>
void measureTeams(benchmark::State& state, Read read) {
    benchmarks::BenchmarkDesktop::reset();
    const int32_t processIdentifier = benchmarks::BenchmarkDesktop::launchFromJSON(chat(128));
    const auto host = benchmarks::BenchmarkDesktop::accessibility();
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const TeamsNativeMacSurfaceAdapter adapter;
    // The first read finds the composer and takes the lease; the one after it is what every
    // later read costs.
    if (!read(adapter, root) || !read(adapter, root)) state.SkipWithError("the chat did not read");
    host->clearRequests();
    read(adapter, root);
    state.counters["requestsPerRead"] = static_cast<double>(host->requests().size());
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(adapter, root));
        // The host records every request; keep that record small.
        if (++reads % 64 == 0) host->clearRequests();
    }
    benchmarks::BenchmarkDesktop::reset();
}

void teamsStateReadOnTheLease(benchmark::State& state) {
    measureTeams(state, [](const auto& adapter, const auto& root) {
        return adapter.suggestionSurfaceState(root, 1).has_value();
    });
}
BENCHMARK(teamsStateReadOnTheLease)->Unit(benchmark::kMicrosecond);

void teamsContractsReadWithAFullPane(benchmark::State& state) {
    measureTeams(state, [](const auto& adapter, const auto& root) {
        const auto contracts = adapter.surfaceContracts(root, 1);
        return contracts && contracts->product.contextEvidence.provenValue() &&
               contracts->product.contextEvidence.provenValue()->size() == 128;
    });
}
BENCHMARK(teamsContractsReadWithAFullPane)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
