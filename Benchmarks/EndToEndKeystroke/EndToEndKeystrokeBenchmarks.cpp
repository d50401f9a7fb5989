// One character typed through the HID source into the whole application, as the entry builds
// it on the simulated desktop, with a suggestion on screen: the time from the key's press until
// the ghost-text panel shows the rest of the suggestion, measured on the real clock while the
// main executor runs on virtual time; the scripted engine answers at once. Each iteration starts,
// untimed, from the draft typed afresh with its ghost text on screen, and the refresh after the
// key settles untimed too. The
// accessibility requests of the key (its coalesced refresh included) are counted per keystroke.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdlib>
#include <string>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

using eventservices::SimulatedHIDSource;
using WallClock = std::chrono::steady_clock;

constexpr uint16_t aKey = 0;
constexpr uint16_t backspaceKey = 51;

struct Surface {
    const char* world;
    const char* application;
    size_t page;
    const char* model;
    const char16_t* draft;
    // A document editor's text, typed at its end: what the person deletes again is only what they
    // typed, since the document and its marker line stay.
    const char* document = nullptr;
};

// Empties the field (or takes back what was typed into the document) the way a person does, and
// types the draft until its suggestion shows.
bool suggest(AcceptanceDesk& desk, int32_t process, const Surface& surface) {
    const auto field = desk.focusedField(process);
    if (surface.document) {
        const std::string document = surface.document;
        for (int typed = 0; typed < 200; ++typed) {
            const auto now = desk.focusedField(process);
            if (!now || now->text.size() <= document.size()) break;
            if (!desk.press(backspaceKey, 0, u"\x7f")) return false;
        }
        const auto now = desk.focusedField(process);
        if (!now || now->text != document) return false;
    } else if (field && !field->text.empty() &&
               !(desk.press(aKey, KeyboardModifierFlags::command.rawValue, u"a") && desk.press(backspaceKey, 0, u"\x7f"))) {
        return false;
    }
    return desk.type(surface.draft) && desk.ghostText().size() >= 2;
}

void typedCharacter(benchmark::State& state, const Surface& surface) {
    TestExecutor executor;
    AcceptanceDesk desk(executor);
    desk.addModelScript(surface.model);
    desk.loadWorld(surface.world);
    const int32_t process = desk.process(surface.application);
    if (surface.page != 0) desk.selectPage(surface.application, surface.page);
    desk.activate(process);
    if (!surface.document) desk.emptyFocusedField(process);
    if (!desk.start()) {
        state.SkipWithError("input never ran");
        return;
    }
    auto& input = eventservices::SimulatedInputSystem::shared();
    double requests = 0;
    double requestsBeforeRedraw = 0;
    for (auto _ : state) {
        // Every key is the first one typed into a fresh suggestion.
        if (!suggest(desk, process, surface)) {
            state.SkipWithError("no ghost text");
            break;
        }
        const std::string ghost = desk.ghostText();
        const std::string expected = ghost.substr(1);
        const std::u16string key(1, static_cast<char16_t>(ghost[0]));
        desk.host()->clearRequests();
        const auto start = WallClock::now();
        if (!SimulatedHIDSource::keyDown(SimulatedHIDSource::keyFor(key[0])->keyCode, 0, key) ||
            !SimulatedHIDSource::keyUp(SimulatedHIDSource::keyFor(key[0])->keyCode, 0, key)) {
            state.SkipWithError("the key was not delivered");
            break;
        }
        bool redrawn = false;
        for (int turn = 0; turn < 1000 && !redrawn; ++turn) {
            if (!input.waitUntilIdle()) break;
            executor.runUntilIdle();
            redrawn = desk.ghostText() == expected;
            if (!redrawn && !executor.hasReadyJobs() && !executor.advanceToNextTimer()) break;
        }
        const auto end = WallClock::now();
        if (!redrawn) {
            state.SkipWithError("the ghost text did not advance");
            break;
        }
        requestsBeforeRedraw += static_cast<double>(desk.requestCount(process));
        if (!desk.settle()) {
            state.SkipWithError("the key's refresh did not settle");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        requests += static_cast<double>(desk.requestCount(process));
    }
    state.counters["axRequestsPerKeystroke"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsBeforeRedraw"] = benchmark::Counter(requestsBeforeRedraw, benchmark::Counter::kAvgIterations);
}

void slack(benchmark::State& state) {
    typedCharacter(state, {.world = "default.json", .application = "Slack", .page = 0, .model = "slack.json",
                           .draft = u"Thanks for the upd"});
}
void gmailInChrome(benchmark::State& state) {
    typedCharacter(state, {.world = "chat-mail-and-docs.json", .application = "Google Chrome", .page = 0,
                           .model = "gmail-chrome.json", .draft = u"Sounds good"});
}
void googleDocsInChrome(benchmark::State& state) {
    typedCharacter(state, {.world = "chat-mail-and-docs.json", .application = "Google Chrome", .page = 1,
                           .model = "google-docs-chrome.json", .draft = u" and the slides",
                           .document = "Quarterly notes\nNext steps for the launch review: confirm the date with the "
                                       "design team and ask the sales lead to share the notes\n\n"
                                       "3F2504E0-4F89-41D3-9A0C-0305E82C3301"});
}

BENCHMARK(slack)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(gmailInChrome)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(googleDocsInChrome)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace corvaline::acceptance

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
