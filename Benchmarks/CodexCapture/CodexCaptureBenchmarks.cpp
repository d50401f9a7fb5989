// Capturing a selection in a Codex reply on a long thread: the snapshot of a delivered drag,
// which runs on the main thread inside the user's drag, and the capture of that snapshot, which
// runs off it.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureReader.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t processIdentifier = 7201;
constexpr int exchanges = 71;
constexpr int selectedExchange = 35;

// 71 exchanges of five siblings each (headings, message, reply, fork control) in one container
// beside the composer; the selection lies in the middle of reply 35.
std::string codexThread() {
    std::ostringstream json;
    json << R"({"application": {"processIdentifier": 7201, "bundleIdentifier": ")" << OpenAIDesktopHost::bundleId << R"("},
      "root": {"id": "application", "attributes": {"AXRole": "AXApplication", "AXEnhancedUserInterface": true,
        "AXFocusedUIElement": {"element": "selectedText"}, "AXFocusedWindow": {"element": "window"}}, "children": [
      {"id": "window", "attributes": {"AXRole": "AXWindow"}, "children": [
      {"id": "webArea", "attributes": {"AXRole": "AXWebArea", "AXTitle": "codex",
         "AXSelectedTextMarkerRange": {"textMarkerRange": ["s1", "s2"]}},
       "textMarkers": [
         {"marker": "h", "owner": "selectedHeading", "text": "ChatGPT said:"},
         {"marker": "s0", "owner": "selectedText", "text": "The key includes "},
         {"marker": "s1", "owner": "selectedText", "text": "the time stamp"},
         {"marker": "s2", "owner": "selectedText", "text": ", so it changes on every run."},
         {"marker": "f", "owner": "selectedFork", "text": "Fork from this point"},
         {"marker": "end"}],
       "children": [
      {"id": "main", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkMain"}, "children": [
      {"id": "thread", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["thread-scroll-container"]}, "children": [
      {"id": "transcript", "attributes": {"AXRole": "AXGroup"}, "children": [)";
    for (int exchange = 0; exchange < exchanges; ++exchange) {
        const bool selected = exchange == selectedExchange;
        json << (exchange == 0 ? "" : ",") << R"(
          {"attributes": {"AXRole": "AXHeading", "AXTitle": "You said:"}},
          {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["bg-token-foreground/5", "max-w-[77%]"]}, "children": [
            {"attributes": {"AXRole": "AXStaticText", "AXValue": "Why does the cache miss?"}}]},
          {)" << (selected ? R"("id": "selectedHeading", )" : "")
             << R"("attributes": {"AXRole": "AXHeading", "AXTitle": "ChatGPT said:"}},
          {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_markdownText_1"]}, "children": [
            {)"
             << (selected ? R"("id": "selectedText", )" : "")
             << R"("attributes": {"AXRole": "AXStaticText",
              "AXValue": "The key includes the time stamp, so it changes on every run."}}]},
          {)" << (selected ? R"("id": "selectedFork", )" : "")
             << R"("attributes": {"AXRole": "AXButton", "AXDescription": "Fork from this point"}})";
    }
    json << R"(]}, {"id": "composer", "attributes": {"AXRole": "AXTextArea", "AXDOMClassList": ["ProseMirror"]}}
      ]}]}]}]}]}})";
    return json.str();
}

struct Desktop {
    Desktop() {
        host->loadApplicationFromJSON(codexThread());
        root = AXUIElement::application(processIdentifier);
    }
    std::shared_ptr<ax::SimulatedAccessibilityHost> host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
    std::optional<AXUIElement> root;
};

// Counts the requests one call makes and reports them per call.
template <class Body>
void measure(benchmark::State& state, Desktop& desktop, Body body) {
    desktop.host->clearRequests();
    body();
    state.counters["requests"] = static_cast<double>(desktop.host->requests().size());
    state.counters["childrenReads"] = static_cast<double>(desktop.host->requestCount("AXChildren"));
    for (auto _ : state) {
        body();
        state.PauseTiming();
        desktop.host->clearRequests();
        state.ResumeTiming();
    }
}

void BM_DeliveredDragSnapshot(benchmark::State& state) {
    Desktop desktop;
    if (CodexResponseSelectionCaptureReader::deliveredDragSnapshotAttempt(desktop.root, processIdentifier, false)
            .outcome != CodexResponseSelectionCaptureAttemptOutcome::captured) {
        throw std::logic_error("the selection gives no snapshot");
    }
    measure(state, desktop, [&] {
        benchmark::DoNotOptimize(
            CodexResponseSelectionCaptureReader::deliveredDragSnapshotAttempt(desktop.root, processIdentifier, false));
    });
}
BENCHMARK(BM_DeliveredDragSnapshot)->Unit(benchmark::kMicrosecond);

// For comparison: the work the snapshot leaves to the capture worker.
void BM_CaptureOfASnapshot(benchmark::State& state) {
    Desktop desktop;
    const auto snapshot =
        *CodexResponseSelectionCaptureReader::deliveredDragSnapshotAttempt(desktop.root, processIdentifier, false)
             .snapshot;
    if (CodexResponseSelectionCaptureReader::captureAttempt(snapshot, false).outcome !=
        CodexResponseSelectionCaptureAttemptOutcome::captured) {
        throw std::logic_error("the snapshot gives no candidate");
    }
    measure(state, desktop, [&] {
        benchmark::DoNotOptimize(CodexResponseSelectionCaptureReader::captureAttempt(snapshot, false));
    });
}
BENCHMARK(BM_CaptureOfASnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
