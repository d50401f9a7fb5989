// One character typed through the HID source into the whole application, as the entry builds it
// on the simulated desktop, with a suggestion on screen, on every surface of the acceptance table:
// the time from the key's press until the ghost-text panel shows what the key leaves (the rest of
// the suggestion for a key the suggestion absorbs, the suggestion taken down or replaced for a key
// that changes the draft), measured on the real clock while the main executor runs on virtual
// time; the scripted engine answers at once.
//
// The simulated host answers a request in a few microseconds, where a request that crosses into
// the target application costs 0.1-1 ms. The second argument charges every request of the key,
// until the redraw, that many microseconds of busy waiting, so the time is the one a person would
// feel with such a platform. Each iteration starts, untimed and uncharged, from the draft typed
// afresh with its ghost text on screen, and the refresh after the redraw settles untimed too.
// Counters: the key's requests before the redraw and in all, with its coalesced refresh, and the
// main thread's CPU time (milliseconds) over the same two spans.
//
// The growth rows type the same keys after a long draft (Slack, the ChatGPT app: "draft" is how
// many characters the field holds before the key, at least the row's own draft), beside a long
// conversation (Slack) and at the end of a long document (Google Docs), at no request cost: what
// one more key costs the product as the text grows.
//
//     EndToEndKeystrokeBenchmarks --benchmark_filter='absorbed/Slack/'
//     taskset -c 3 EndToEndKeystrokeBenchmarks --benchmark_filter='^growth/'

#include "Benchmarks/EndToEndKeystroke/EndToEndKeystrokeGrowthWorlds.h"
#include "Benchmarks/EndToEndKeystroke/EndToEndKeystrokeRowFailures.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Tests/Acceptance/AcceptanceDeskCore.h"
#include "Tests/Acceptance/SurfaceRows.h"

#include "Diagnostics/DiagnosticLogCapture.h"
#include "InputEvents/Models/KeyboardModifierFlags.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The library's repetitions flag, which its header does not declare.
namespace benchmark {
extern int32_t FLAGS_benchmark_repetitions;
}  // namespace benchmark

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

using eventservices::SimulatedHIDSource;
using WallClock = std::chrono::steady_clock;

constexpr uint16_t aKey = 0;
constexpr uint16_t backspaceKey = 51;

enum class KeyKind { absorbed,
                     changed };

// The calling thread's CPU time: the benchmark's thread runs the main executor.
double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Takes back what was typed the way a person does (a field that starts empty is emptied; one with
// text of its own, as a document, loses only what was typed into it), and types the draft until
// its suggestion shows.
bool suggest(AcceptanceDesk& desk, int32_t process, const SurfaceRow& row) {
    const std::string initial = row.initialText;
    const auto field = desk.focusedField(process);
    if (!initial.empty()) {
        for (int typed = 0; typed < 200; ++typed) {
            const auto now = desk.focusedField(process);
            if (!now || now->text.size() <= initial.size()) break;
            if (!desk.press(backspaceKey, 0, u"\x7f")) return false;
        }
        const auto now = desk.focusedField(process);
        if (!now || now->text != initial) return false;
    } else if (field && !field->text.empty() &&
               !(desk.press(aKey, KeyboardModifierFlags::command.rawValue, u"a") && desk.press(backspaceKey, 0, u"\x7f"))) {
        return false;
    }
    return desk.type(row.draft) && desk.ghostText().size() >= 2;
}

void typedCharacter(benchmark::State& state, const std::string& name, const SurfaceRow& row, KeyKind kind) {
    const std::string rowName = name + "/" + std::to_string(state.range(0));
    if (const auto* failed = earlierFailure(rowName)) {
        failBeforeTiming(state, rowName, "an earlier repetition failed: " + *failed);
        return;
    }
    const auto costNanoseconds = static_cast<uint64_t>(state.range(0)) * 1000;
    TestExecutor executor;
    AcceptanceDesk desk(executor);
    desk.addModelScript(row.model);
    desk.loadWorld(row.world);
    const int32_t process = desk.process(row.application);
    if (row.page != 0) desk.selectPage(row.application, row.page);
    desk.activate(process);
    desk.host()->modifyElements(process, [&](ax::SimulatedElement& element) {
        auto* field = ax::SimulatedTextField::of(element);
        if (field && field->focused()) field->setText(row.initialText, ax::Range{row.initialCaret, 0});
    });
    std::optional<DiagnosticLogCapture> startLog(std::in_place);
    if (!desk.start()) {
        failBeforeTiming(state, rowName, startFailure(*startLog));
        return;
    }
    startLog.reset();
    const auto host = desk.host();
    double requests = 0;
    double requestsBeforeRedraw = 0;
    double cpuBeforeRedraw = 0;
    double cpuInAll = 0;
    for (auto _ : state) {
        // Every key is the first one typed into a fresh suggestion.
        if (!suggest(desk, process, row)) {
            fail(state, rowName, "no ghost text");
            break;
        }
        const std::string shown = desk.ghostText();
        const char16_t character = kind == KeyKind::absorbed ? static_cast<char16_t>(shown[0])
                                   : shown[0] == 'x'         ? u'q'
                                                             : u'x';
        const auto typedKey = SimulatedHIDSource::keyFor(character);
        if (!typedKey) {
            fail(state, rowName, "no key types the character");
            break;
        }
        const std::u16string key(1, character);
        std::optional<WallClock::time_point> redrawn;
        size_t beforeRedraw = 0;
        double cpuAtRedraw = 0;
        const auto observation = desk.desktop().addPanelObserver([&](const desktop::PanelRecord& panel) {
            if (redrawn) return;
            const bool shows = panel.visible && panel.content.text == shown;
            if (kind == KeyKind::absorbed ? !(panel.visible && panel.content.text == shown.substr(1)) : shows) return;
            redrawn = WallClock::now();
            cpuAtRedraw = threadCPUMilliseconds();
            host->setRequestCostNanoseconds(0);
            beforeRedraw = desk.requestCount(process);
        });
        host->clearRequests();
        host->setRequestCostNanoseconds(costNanoseconds);
        const auto start = WallClock::now();
        const double cpuAtStart = threadCPUMilliseconds();
        const uint64_t flags = typedKey->shift ? eventservices::EventFlag::shift : 0;
        bool delivered = SimulatedHIDSource::keyDown(typedKey->keyCode, flags, key) &&
                         SimulatedHIDSource::keyUp(typedKey->keyCode, flags, key);
        for (int turn = 0; delivered && turn < 1000 && !redrawn; ++turn) {
            if (!desk.settle(0)) delivered = false;
            if (!redrawn && !executor.advanceToNextTimer()) break;
        }
        host->setRequestCostNanoseconds(0);
        if (!delivered) {
            fail(state, rowName, "the key was not delivered");
            break;
        }
        if (!redrawn) {
            fail(state, rowName, "the ghost text did not change");
            break;
        }
        if (!desk.settle()) {
            fail(state, rowName, "the key's refresh did not settle");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*redrawn - start).count());
        cpuBeforeRedraw += cpuAtRedraw - cpuAtStart;
        cpuInAll += threadCPUMilliseconds() - cpuAtStart;
        requestsBeforeRedraw += static_cast<double>(beforeRedraw);
        requests += static_cast<double>(desk.requestCount(process));
    }
    state.counters["requestsBeforeRedraw"] = benchmark::Counter(requestsBeforeRedraw, benchmark::Counter::kAvgIterations);
    state.counters["requestsInAll"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
    state.counters["cpuMsBeforeRedraw"] = benchmark::Counter(cpuBeforeRedraw, benchmark::Counter::kAvgIterations);
    state.counters["cpuMsInAll"] = benchmark::Counter(cpuInAll, benchmark::Counter::kAvgIterations);
}

// A growth row: an acceptance row's surface, rewritten by `fixture`, with `before` in its field
// ahead of the caret (`after` behind it) and the row's draft typed there.
struct GrowthRow {
    const SurfaceRow* row;
    std::string name;  // what grows, and how far
    GrowthFixture fixture;
    std::string before;
    std::string after;
};

void typedCharacterAfterGrowth(benchmark::State& state, const std::string& name, const GrowthRow& growth, KeyKind kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-growth-XXXXXX").string();
    const std::filesystem::path directory = mkdtemp(pattern.data());
    const std::string world = writeGrowthWorld(directory, growth.fixture).string();
    const std::string initialText = growth.before + growth.after;
    SurfaceRow row = *growth.row;
    row.world = world.c_str();
    row.initialText = initialText.c_str();
    // The filler is ASCII: a byte is a UTF-16 unit.
    row.initialCaret = static_cast<int64_t>(growth.before.size());
    typedCharacter(state, name, row, kind);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void registerRow(const SurfaceRow& row) {
    for (const auto kind : {KeyKind::absorbed, KeyKind::changed}) {
        const std::string name = std::string(kind == KeyKind::absorbed ? "absorbed/" : "changed/") + row.name;
        benchmark::RegisterBenchmark(name.c_str(), [&row, name, kind](benchmark::State& state) { typedCharacter(state, name, row, kind); })
            ->ArgName("costMicroseconds")
            ->Arg(0)
            ->Arg(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20)
            ->ReportAggregatesOnly(true);
    }
}

const SurfaceRow& rowNamed(std::string_view name) {
    for (const auto& row : surfaceRows) {
        if (name == row.name) return row;
    }
    for (const auto& row : docsRows) {
        if (name == row.name) return row;
    }
    std::abort();
}

std::vector<GrowthRow> growthRows() {
    std::vector<GrowthRow> rows;
    // The field is 840 (Slack) and 600 (ChatGPT) points wide; the narrow advance keeps every
    // draft on its one line.
    for (const char* name : {"Slack", "ChatGPT"}) {
        const SurfaceRow& row = rowNamed(name);
        const std::string fixture = name == std::string_view("Slack") ? "Accessibility/Slack/channel-compose.json"
                                                                      : "Accessibility/OpenAIDesktop/chatgpt-nested-turns.json";
        for (const size_t characters : {10, 1'000, 10'000, 100'000}) {
            const size_t draft = std::u16string_view(row.draft).size();
            const size_t filler = characters > draft ? characters - draft : 0;
            const double advance = std::min(8.0, 400.0 / static_cast<double>(characters));
            rows.push_back({.row = &row,
                            .name = "draft:" + std::to_string(characters),
                            .fixture = {.world = row.world, .fixture = fixture, .advance = advance},
                            .before = fillerText(filler),
                            .after = ""});
        }
    }
    for (const size_t messages : {10, 100, 1'000}) {
        rows.push_back({.row = &rowNamed("Slack"),
                        .name = "messages:" + std::to_string(messages),
                        .fixture = {.world = "default.json",
                                    .fixture = "Accessibility/Slack/channel-compose.json",
                                    .messages = messages},
                        .before = "",
                        .after = ""});
    }
    // The document's own text with one long paragraph before the caret's: the caret stays at the
    // document's end, and the long paragraph ends as the document's own do. The page shows 30
    // lines of its column, within the browser's web area, and scrolls the caret's line into them,
    // as a long document's page does.
    for (const char* name : {"GoogleDocsInChrome", "GoogleDocsInSafari"}) {
        const SurfaceRow& row = rowNamed(name);
        const std::string text = row.initialText;
        const auto caret = static_cast<size_t>(row.initialCaret);
        const size_t paragraph = text.find('\n') + 1;
        const std::string fixture = name == std::string_view("GoogleDocsInChrome")
                                        ? "Accessibility/GoogleDocs/Chrome/live-document-end.json"
                                        : "Accessibility/GoogleDocs/Safari/live-document-end.json";
        for (const size_t characters : {1'000, 10'000, 100'000}) {
            std::string before = text.substr(0, paragraph);
            std::string filler = fillerText(characters - text.size(), characters);
            // A page whose text carries a space before each paragraph break gets one here too.
            if (paragraph >= 2 && text[paragraph - 2] == ' ') filler[filler.size() - 2] = ' ';
            before += filler;
            before.append(text, paragraph, caret - paragraph);
            rows.push_back({.row = &row,
                            .name = "document:" + std::to_string(characters),
                            .fixture = {.world = row.world, .fixture = fixture, .documentViewport = 30 * 17.0},
                            .before = std::move(before),
                            .after = text.substr(caret)});
        }
    }
    return rows;
}

void registerGrowthRow(const GrowthRow& growth) {
    for (const auto kind : {KeyKind::absorbed, KeyKind::changed}) {
        const std::string name = std::string("growth/") + (kind == KeyKind::absorbed ? "absorbed/" : "changed/") +
                                 growth.row->name + "/" + growth.name;
        benchmark::RegisterBenchmark(name.c_str(), [growth, name, kind](benchmark::State& state) {
            typedCharacterAfterGrowth(state, name, growth, kind);
        })->Arg(0)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10)
            ->ReportAggregatesOnly(true);
    }
}

// Every row of the acceptance table, both keys, at both costs; the growth rows. Each runs three
// times unless --benchmark_repetitions (or BENCHMARK_REPETITIONS) says otherwise: the library has
// read its flags' defaults from the environment before this runs, and parses the command line
// after it.
const bool registered = [] {
    if (!std::getenv("BENCHMARK_REPETITIONS")) benchmark::FLAGS_benchmark_repetitions = 3;
    for (const auto& row : surfaceRows) registerRow(row);
    for (const auto& row : docsRows) registerRow(row);
    for (const auto& growth : growthRows()) registerGrowthRow(growth);
    return true;
}();

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::acceptance

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
