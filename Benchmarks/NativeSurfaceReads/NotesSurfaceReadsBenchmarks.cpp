// The Notes state read on a note of 50,000 characters: the full read, which reads the whole
// text, and the projected read after one keystroke, which reads only the note's end. The
// simulated field lays its whole text out again for every request it answers, so the times
// mostly measure the stand-in; the units read and the requests made are the adapter's own.

#include "Benchmarks/BenchmarkDesktop.h"
#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"
#include "Apps/Notes/NotesApp.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr size_t noteLength = 50'000;

std::string longNote() {
    static constexpr std::string_view words = "pack the tent and two warm jackets for the lake ";
    std::string note;
    while (note.size() < noteLength) note += words[note.size() % words.size()];
    return note;
}

std::string notesApplication(const std::string& note) {
    return R"({
  "application": {"processIdentifier": 5301, "bundleIdentifier": ")" +
           std::string(NotesApp::bundleId) + R"(", "name": "Notes"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"},
                   "AXFocusedUIElement": {"element": "body"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow"},
      "children": [{"id": "scroll", "attributes": {"AXRole": "AXScrollArea", "AXIdentifier": "Note Body Scroll View"},
        "children": [{"id": "body",
          "attributes": {"AXRole": "AXTextArea", "AXIdentifier": "Note Body Text View", "AXWindow": {"element": "window"}},
          "editable": {"text": ")" +
           note + R"(", "frame": [300, 80, 420, 780], "inset": [8, 4],
                       "font": {"name": "Helvetica", "size": 13}, "lineHeight": 18, "wrapWidth": 400,
                       "focused": true}}]}]}]}})";
}

struct NotesBench {
    NotesBench() {
        benchmarks::BenchmarkDesktop::reset();
        processIdentifier = benchmarks::BenchmarkDesktop::launchFromJSON(notesApplication(longNote()));
        host = benchmarks::BenchmarkDesktop::accessibility();
        root = AXUIElement::application(processIdentifier);
    }
    ~NotesBench() { benchmarks::BenchmarkDesktop::reset(); }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    std::optional<AXUIElement> root;
    NotesNativeMacSurfaceAdapter adapter;
};

void notesFullStateRead(benchmark::State& state) {
    NotesBench bench;
    bench.host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        bench.adapter.invalidateDraftTruth();
        if (!bench.adapter.suggestionSurfaceState(bench.root, 1)) state.SkipWithError("the note was not served");
        ++reads;
    }
    size_t valueReads = 0;
    for (const auto& request : bench.host->requests()) {
        if (request.kind == ax::SimulatedRequestKind::copyValue && request.attribute == "AXValue") ++valueReads;
    }
    state.counters["utf16UnitsPerRead"] = static_cast<double>(valueReads * noteLength) / static_cast<double>(reads);
    state.counters["requestsPerRead"] =
        static_cast<double>(bench.host->requests().size()) / static_cast<double>(reads);
}
BENCHMARK(notesFullStateRead)->Unit(benchmark::kMicrosecond);

// Each iteration: the user types a character, the runtime projects it (untimed), then the timed
// state read proves the new tail.
void notesProjectedStateRead(benchmark::State& state) {
    NotesBench bench;
    auto current = bench.adapter.suggestionSurfaceState(bench.root, 1);
    int64_t reads = 0;
    double unitsRead = 0;
    double requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.host->modifyElement(bench.processIdentifier, "body", [](ax::SimulatedElement& body) {
            ax::SimulatedTextField::of(body)->replaceSelection("a");
        });
        auto projected = *current;
        projected.draft += "a";
        bench.adapter.applyRuntimeDraftProjection(bench.processIdentifier, *current, projected);
        const auto& proof = bench.adapter.liveObservation()->tailProof;
        const double tailLength = static_cast<double>(proof.expectedUTF16Length - proof.rangeStartUTF16);
        bench.host->clearRequests();
        state.ResumeTiming();
        current = bench.adapter.suggestionSurfaceState(bench.root, 1);
        state.PauseTiming();
        if (!current) {
            state.SkipWithError("the projected read failed");
            break;
        }
        unitsRead += tailLength * static_cast<double>(bench.host->requestCount("body", "AXStringForRange"));
        requests += static_cast<double>(bench.host->requests().size());
        ++reads;
        state.ResumeTiming();
    }
    if (reads == 0) return;
    state.counters["utf16UnitsPerRead"] = unitsRead / static_cast<double>(reads);
    state.counters["requestsPerRead"] = requests / static_cast<double>(reads);
}
BENCHMARK(notesProjectedStateRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
