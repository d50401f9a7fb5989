// Slack's reads against a simulated channel of 100 messages (a third of them compact): the state
// read on every keystroke, which takes the candidate lease and reads no conversation, and the
// contracts read, which walks the conversation and the control strip.

#include "Accessibility/LiveAXReader.h"
#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "Apps/Slack/SlackApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

std::string frame(double x, double y, double width, double height) {
    return R"("AXPosition": {"point": [)" + std::to_string(x) + ", " + std::to_string(y) +
           R"(]}, "AXSize": {"size": [)" + std::to_string(width) + ", " + std::to_string(height) + "]}";
}

std::string channel(int messages) {
    std::string rows;
    for (int index = 1; index <= messages; ++index) {
        const double y = 230 + 4.5 * index;
        const bool compact = index % 3 != 1;
        const std::string author =
            compact ? R"({"attributes": {"AXRole": "AXButton", "AXDOMClassList": ["p-message_pane_message__compact_timestamp--adjacent"]}})"
                    : R"({"attributes": {"AXRole": "AXButton", "AXDOMClassList": ["c-message__sender_button"], "AXTitle": "Grace Hopper"}})";
        if (index > 1) rows += ",";
        rows += R"({"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["c-virtual_list__item"], )" +
                frame(100, y, 880, 4) + R"(}, "children": [
          {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["c-message_kit__hover"], )" +
                frame(100, y, 880, 4) +
                R"(}, "children": [
            {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["c-message_kit__actions"], )" +
                frame(100, y, 880, 4) + R"(}, "children": [)" + author + R"(,
              {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["p-rich_text_block"], )" +
                frame(160, y, 600, 4) + R"(}, "children": [
                {"attributes": {"AXRole": "AXStaticText", "AXValue": "Message )" +
                std::to_string(index) + R"(", )" +
                frame(160, y, 600, 4) + R"(}}]}]}]}]})";
    }
    return R"({
  "application": {"processIdentifier": 6301, "bundleIdentifier": ")" +
           std::string(SlackApp::bundleId) + R"(", "name": "Slack"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"}, "AXFocusedUIElement": {"element": "compose"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "general", )" +
           frame(0, 0, 1000, 800) + R"(},
      "children": [
        {"attributes": {"AXRole": "AXToolbar", "AXDOMClassList": ["p-control_strip"]}, "children": [
          {"attributes": {"AXRole": "AXPopUpButton", "AXDOMClassList": ["p-ia__nav__user__button"], "AXDescription": "User: Ada Lovelace"}}]},
        {"attributes": {"AXRole": "AXGroup", )" +
           frame(100, 40, 880, 740) + R"(}, "children": [
          {"attributes": {"AXRole": "AXList", "AXSubrole": "AXContentList", )" +
           frame(100, 40, 880, 640) +
           R"(}, "children": [)" + rows + R"(]},
          {"attributes": {"AXRole": "AXGroup", )" +
           frame(120, 690, 840, 80) + R"(}, "children": [
            {"id": "compose",
             "attributes": {"AXRole": "AXTextArea", "AXDescription": "Message #general", "ChromeAXNodeId": "412",
                            "AXWindow": {"element": "window"}},
             "editable": {"text": "Thanks for the upd", "frame": [120, 700, 840, 60], "inset": [12, 20],
                          "font": {"name": "Helvetica", "size": 15}, "lineHeight": 20, "advance": 8, "focused": true}}]}]}]}]}})";
}

template <class Read>
void measureSlack(benchmark::State& state, Read read) {
    benchmarks::BenchmarkDesktop::reset();
    const int32_t processIdentifier = benchmarks::BenchmarkDesktop::launchFromJSON(channel(100));
    const auto host = benchmarks::BenchmarkDesktop::accessibility();
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const SlackNativeMacSurfaceAdapter adapter;
    // The first read finds the composer and takes the lease; the one after it is what every
    // later read costs.
    if (!read(adapter, root) || !read(adapter, root)) state.SkipWithError("the channel did not read");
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

void slackStateReadOnTheLease(benchmark::State& state) {
    measureSlack(state, [](const auto& adapter, const auto& root) {
        return adapter.suggestionSurfaceState(root, 1).has_value();
    });
}
BENCHMARK(slackStateReadOnTheLease)->Unit(benchmark::kMicrosecond);

void slackContractsRead(benchmark::State& state) {
    measureSlack(state, [](const auto& adapter, const auto& root) { return adapter.surfaceContracts(root, 1).has_value(); });
}
BENCHMARK(slackContractsRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
