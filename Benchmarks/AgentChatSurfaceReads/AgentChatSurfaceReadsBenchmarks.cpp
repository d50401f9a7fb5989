// The reads of the ChatGPT composer in the OpenAI desktop app, against a conversation of 40
// turns: the state read made on every keystroke (router, composer, caret; no transcript) and the
// contracts read (with the whole transcript). Both go through the lease as the runtime's do.

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTNativeMacSurfaceAdapter.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <string>

namespace corvaline {
namespace {

std::string turn(int index) {
    const bool user = index % 2 == 0;
    const std::string label = user ? "You said:" : "ChatGPT said:";
    const std::string body = user ? "Question number " + std::to_string(index) + " about the trip"
                                  : "Here is an answer with some detail for turn " + std::to_string(index) + ".";
    return R"({"attributes": {"AXRole": "AXGroup"}, "children": [
      {"attributes": {"AXRole": "AXHeading", "AXDOMClassList": ["sr-only"], "AXTitle": ")" + label + R"("}},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["markdown", "prose"]}, "children": [
        {"attributes": {"AXRole": "AXStaticText", "AXValue": ")" + body + R"("}}]},
      {"attributes": {"AXRole": "AXToolbar"}, "children": [{"attributes": {"AXRole": "AXButton", "AXDescription": "Copy"}}]}]})";
}

std::string conversation(int turns) {
    std::string children;
    for (int index = 0; index < turns; ++index) {
        if (index > 0) children += ",";
        children += turn(index);
    }
    return R"({
  "application": {"processIdentifier": 6901, "bundleIdentifier": "com.openai.codex", "name": "ChatGPT"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXEnhancedUserInterface": true,
                   "AXFocusedUIElement": {"element": "composer"}, "AXFocusedWindow": {"element": "window"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "Trip"}, "children": [
      {"id": "webArea", "attributes": {"AXRole": "AXWebArea"}, "children": [
        {"id": "main", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkMain"}, "children": [
          {"id": "thread", "attributes": {"AXRole": "AXGroup", "AXDOMIdentifier": "thread"}, "children": [)" +
           children + R"(]},
          {"id": "form", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkForm"}, "children": [
            {"id": "composer",
             "attributes": {"AXRole": "AXTextArea", "AXDOMIdentifier": "prompt-textarea",
                            "AXDOMClassList": ["ProseMirror", "ProseMirror-focused"], "AXWindow": {"element": "window"}},
             "editable": {"text": "What should I", "frame": [300, 700, 600, 44], "inset": [8, 12],
                          "font": {"name": ".AppleSystemUIFont", "size": 15}, "lineHeight": 20, "advance": 8,
                          "focused": true}}]}]}]}]}]}})";
}

template <class Read>
void measure(benchmark::State& state, Read read) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launchFromJSON(conversation(40));
    const auto host = desktop.accessibility();
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const ChatGPTNativeMacSurfaceAdapter adapter(ChatGPTNativeMacHost::unifiedDesktop, "com.openai.codex");
    if (!read(adapter, root)) {
        state.SkipWithError("the composer was not read");
        return;
    }
    host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(adapter, root));
        ++reads;
    }
    state.counters["requestsPerRead"] =
        benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(reads));
    desktop.reset();
}

void chatGPTDesktopStateRead(benchmark::State& state) {
    measure(state, [](const auto& adapter, const auto& root) {
        return adapter.suggestionSurfaceState(root, 1).has_value();
    });
}
BENCHMARK(chatGPTDesktopStateRead)->Unit(benchmark::kMicrosecond);

void chatGPTDesktopContractsRead(benchmark::State& state) {
    measure(state, [](const auto& adapter, const auto& root) {
        return adapter.surfaceContracts(root, 1).has_value();
    });
}
BENCHMARK(chatGPTDesktopContractsRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
