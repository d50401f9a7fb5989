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
// Counters: the key's requests before the redraw and in all, with its coalesced refresh.
//
//     EndToEndKeystrokeBenchmarks --benchmark_filter='absorbed/Slack/'

#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Tests/Acceptance/AcceptanceDeskCore.h"
#include "Tests/Acceptance/SurfaceRows.h"

#include "InputEvents/Models/KeyboardModifierFlags.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

using eventservices::SimulatedHIDSource;
using WallClock = std::chrono::steady_clock;

constexpr uint16_t aKey = 0;
constexpr uint16_t backspaceKey = 51;

enum class KeyKind { absorbed, changed };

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

void typedCharacter(benchmark::State& state, const SurfaceRow& row, KeyKind kind) {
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
    if (!desk.start()) {
        state.SkipWithError("input never ran");
        return;
    }
    const auto host = desk.host();
    double requests = 0;
    double requestsBeforeRedraw = 0;
    for (auto _ : state) {
        // Every key is the first one typed into a fresh suggestion.
        if (!suggest(desk, process, row)) {
            state.SkipWithError("no ghost text");
            break;
        }
        const std::string shown = desk.ghostText();
        const char16_t character = kind == KeyKind::absorbed ? static_cast<char16_t>(shown[0])
                                   : shown[0] == 'x'         ? u'q'
                                                             : u'x';
        const auto typedKey = SimulatedHIDSource::keyFor(character);
        if (!typedKey) {
            state.SkipWithError("no key types the character");
            break;
        }
        const std::u16string key(1, character);
        std::optional<WallClock::time_point> redrawn;
        size_t beforeRedraw = 0;
        const auto observation = desk.desktop().addPanelObserver([&](const desktop::PanelRecord& panel) {
            if (redrawn) return;
            const bool shows = panel.visible && panel.content.text == shown;
            if (kind == KeyKind::absorbed ? !(panel.visible && panel.content.text == shown.substr(1)) : shows) return;
            redrawn = WallClock::now();
            host->setRequestCostNanoseconds(0);
            beforeRedraw = desk.requestCount(process);
        });
        host->clearRequests();
        host->setRequestCostNanoseconds(costNanoseconds);
        const auto start = WallClock::now();
        const uint64_t flags = typedKey->shift ? eventservices::EventFlag::shift : 0;
        bool delivered = SimulatedHIDSource::keyDown(typedKey->keyCode, flags, key) &&
                         SimulatedHIDSource::keyUp(typedKey->keyCode, flags, key);
        for (int turn = 0; delivered && turn < 1000 && !redrawn; ++turn) {
            if (!desk.settle(0)) delivered = false;
            if (!redrawn && !executor.advanceToNextTimer()) break;
        }
        host->setRequestCostNanoseconds(0);
        if (!delivered) {
            state.SkipWithError("the key was not delivered");
            break;
        }
        if (!redrawn) {
            state.SkipWithError("the ghost text did not change");
            break;
        }
        if (!desk.settle()) {
            state.SkipWithError("the key's refresh did not settle");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*redrawn - start).count());
        requestsBeforeRedraw += static_cast<double>(beforeRedraw);
        requests += static_cast<double>(desk.requestCount(process));
    }
    state.counters["requestsBeforeRedraw"] = benchmark::Counter(requestsBeforeRedraw, benchmark::Counter::kAvgIterations);
    state.counters["requestsInAll"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
}

void registerRow(const SurfaceRow& row) {
    for (const auto kind : {KeyKind::absorbed, KeyKind::changed}) {
        const std::string name = std::string(kind == KeyKind::absorbed ? "absorbed/" : "changed/") + row.name;
        benchmark::RegisterBenchmark(name.c_str(), [&row, kind](benchmark::State& state) { typedCharacter(state, row, kind); })
            ->ArgName("costMicroseconds")
            ->Arg(0)
            ->Arg(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
}

// Every row of the acceptance table, both keys, at both costs.
const bool registered = [] {
    for (const auto& row : surfaceRows) registerRow(row);
    for (const auto& row : docsRows) registerRow(row);
    return true;
}();

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::acceptance

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
