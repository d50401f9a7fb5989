// Routing the OpenAI desktop app's focused field on a long Codex thread, and
// confirming a cached route's focus token, which happens on every keystroke.

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveRouteProbe.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t processIdentifier = 7101;

// A Codex thread of 1,500 elements: 71 exchanges of 21 elements each beside the
// composer, under the window, web area, main landmark and thread container.
std::string codexThread(bool focusNamed) {
    std::ostringstream json;
    json << R"({"application": {"processIdentifier": 7101, "bundleIdentifier": ")" << OpenAIDesktopHost::bundleId << R"("},
      "root": {"id": "application", "attributes": {"AXRole": "AXApplication", "AXEnhancedUserInterface": true,)";
    if (focusNamed) {
        json << R"("AXFocusedUIElement": {"element": "composer"},)";
    }
    json << R"("AXFocusedWindow": {"element": "window"}}, "children": [
      {"id": "window", "attributes": {"AXRole": "AXWindow"}, "children": [
      {"id": "webArea", "attributes": {"AXRole": "AXWebArea"}, "children": [
      {"id": "main", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkMain"}, "children": [
      {"id": "thread", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["thread-scroll-container"]}, "children": [
      {"id": "transcript", "attributes": {"AXRole": "AXGroup"}, "children": [)";
    for (int exchange = 0; exchange < 71; ++exchange) {
        json << (exchange == 0 ? "" : ",") << R"({"attributes": {"AXRole": "AXGroup"}, "children": [
          {"attributes": {"AXRole": "AXHeading", "AXTitle": "You said:"}},
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "Question"}},
          {"attributes": {"AXRole": "AXHeading", "AXTitle": "ChatGPT said:"}},
          {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_markdownText_1"]}, "children": [)";
        for (int paragraph = 0; paragraph < 5; ++paragraph) {
            json << (paragraph == 0 ? "" : ",") << R"({"attributes": {"AXRole": "AXGroup"}, "children": [
              {"attributes": {"AXRole": "AXStaticText", "AXValue": "Answer"}},
              {"attributes": {"AXRole": "AXLink", "AXTitle": "source"}}]})";
        }
        json << R"(]}, {"attributes": {"AXRole": "AXButton", "AXDescription": "Copy"}}]})";
    }
    json << R"(]}, {"id": "composerArea", "attributes": {"AXRole": "AXGroup"}, "children": [
      {"id": "composer", "attributes": {"AXRole": "AXTextArea", "AXDOMClassList": ["ProseMirror"], "AXEnabled": true,
        "AXFocused": true, "AXValue": "", "AXWindow": {"element": "window"}}, "settable": ["AXValue"]}]}
      ]}]}]}]}]}})";
    return json.str();
}

struct Desktop {
    explicit Desktop(bool focusNamed) {
        host->loadApplicationFromJSON(codexThread(focusNamed));
    }
    std::shared_ptr<ax::SimulatedAccessibilityHost> host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
};

// Counts the requests one call makes and reports them per call.
template <class Body>
void measure(benchmark::State& state, Desktop& desktop, Body body) {
    desktop.host->clearRequests();
    body();
    state.counters["requests"] = static_cast<double>(desktop.host->requests().size());
    for (auto _ : state) {
        body();
        state.PauseTiming();
        desktop.host->clearRequests();
        state.ResumeTiming();
    }
}

void resolveCodexThread(benchmark::State& state, bool focusNamed) {
    Desktop desktop(focusNamed);
    const LiveAXReader reader;
    const auto root = AXUIElement::application(processIdentifier);
    if (OpenAIDesktopSurfaceRouter::resolution(root, reader).route != OpenAIDesktopSurfaceRoute::codex) {
        throw std::logic_error("the thread does not route to Codex");
    }
    measure(state, desktop, [&] { benchmark::DoNotOptimize(OpenAIDesktopSurfaceRouter::resolution(root, reader)); });
}

// The focused element is named: the focus path finds the composer at once.
void BM_ResolutionOfANamedFocus(benchmark::State& state) { resolveCodexThread(state, true); }
BENCHMARK(BM_ResolutionOfANamedFocus)->Unit(benchmark::kMicrosecond);

// Nothing names the focus: the walk for the focused descendant reads the whole thread.
void BM_ResolutionByFocusedDescendant(benchmark::State& state) { resolveCodexThread(state, false); }
BENCHMARK(BM_ResolutionByFocusedDescendant)->Unit(benchmark::kMicrosecond);

void BM_ValidateFocusToken(benchmark::State& state) {
    Desktop desktop(true);
    const OpenAIDesktopLiveRouteProbe probe;
    const auto read = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
    if (!read.focusToken()) {
        throw std::logic_error("no focus token");
    }
    const auto& token = *read.focusToken();
    measure(state, desktop, [&] {
        benchmark::DoNotOptimize(probe.validate(token, processIdentifier, OpenAIDesktopSurfaceRoute::codex));
    });
}
BENCHMARK(BM_ValidateFocusToken)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
