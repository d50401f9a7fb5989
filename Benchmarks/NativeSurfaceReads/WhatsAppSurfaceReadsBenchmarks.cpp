// WhatsApp's state read, which finds the composer and proves the chat next to it on every
// keystroke (nothing is kept between reads), against a chat of 64 bubbles it never reads.

#include "Accessibility/LiveAXReader.h"
#include "Apps/WhatsApp/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "Apps/WhatsApp/WhatsAppApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

std::string chat(int bubbles) {
    std::string rows;
    for (int index = 1; index <= bubbles; ++index) {
        if (index > 1) rows += ",";
        rows += R"({"attributes": {"AXRole": "AXRow"}, "children": [{"attributes": {"AXRole": "AXCell"}, "children": [
          {"attributes": {"AXRole": "AXGroup", "AXIdentifier": "WAMessageBubbleTableViewCell", "AXDescription": "Message )" +
                std::to_string(index) + R"("}}]}]})";
    }
    return R"({
  "application": {"processIdentifier": 7501, "bundleIdentifier": ")" +
           std::string(WhatsAppApp::bundleId) + R"(", "name": "WhatsApp"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"}, "AXFocusedUIElement": {"element": "compose"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "WhatsApp",
                                                "AXPosition": {"point": [0, 0]}, "AXSize": {"size": [1200, 900]}},
      "children": [{"attributes": {"AXRole": "AXSplitGroup"}, "children": [{"attributes": {"AXRole": "AXGroup"}, "children": [
        {"attributes": {"AXRole": "AXTable", "AXIdentifier": "ChatMessagesTableView", "AXDescription": "Chat with Sam"},
         "children": [)" +
           rows + R"(]},
        {"attributes": {"AXRole": "AXGroup"}, "children": [
          {"id": "compose",
           "attributes": {"AXRole": "AXTextArea", "AXIdentifier": "ChatBar_ComposerTextView", "AXDescription": "Message Sam",
                          "AXWindow": {"element": "window"}},
           "editable": {"text": "See you the", "frame": [400, 800, 700, 40], "inset": [10, 11],
                        "font": {"name": "Helvetica", "size": 14}, "lineHeight": 18, "advance": 8, "focused": true}}]}]}]}]}]}})";
}

void whatsAppStateRead(benchmark::State& state) {
    benchmarks::BenchmarkDesktop::reset();
    const int32_t processIdentifier = benchmarks::BenchmarkDesktop::launchFromJSON(chat(64));
    const auto host = benchmarks::BenchmarkDesktop::accessibility();
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const WhatsAppNativeMacSurfaceAdapter adapter;
    if (!adapter.suggestionSurfaceState(root, 1)) state.SkipWithError("the chat did not read");
    host->clearRequests();
    adapter.suggestionSurfaceState(root, 1);
    state.counters["requestsPerRead"] = static_cast<double>(host->requests().size());
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.suggestionSurfaceState(root, 1));
        // The host records every request; keep that record small.
        if (++reads % 64 == 0) host->clearRequests();
    }
    benchmarks::BenchmarkDesktop::reset();
}
BENCHMARK(whatsAppStateRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
