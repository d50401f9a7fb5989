// The reads of the agent-chat composers against a conversation of 40 turns. ChatGPT in the
// OpenAI desktop app: the state read made on every keystroke (router, composer, caret; no
// transcript) and the contracts read (with the whole transcript). Claude: the state read through
// a kept lease and from scratch.

#include "Apps/Claude/ClaudeApp.h"
#include "Apps/Claude/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

std::string turn(int index, std::string_view agentLabel) {
    const bool user = index % 2 == 0;
    const std::string label = user ? "You said:" : std::string(agentLabel);
    const std::string body = user ? "Question number " + std::to_string(index) + " about the trip"
                                  : "Here is an answer with some detail for turn " + std::to_string(index) + ".";
    return R"({"attributes": {"AXRole": "AXGroup"}, "children": [
      {"attributes": {"AXRole": "AXHeading", "AXDOMClassList": ["sr-only"], "AXTitle": ")" +
           label + R"("}},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["markdown", "prose"]}, "children": [
        {"attributes": {"AXRole": "AXStaticText", "AXValue": ")" +
           body + R"("}}]},
      {"attributes": {"AXRole": "AXToolbar"}, "children": [{"attributes": {"AXRole": "AXButton", "AXDescription": "Copy"}}]}]})";
}

std::string conversation(int turns) {
    std::string children;
    for (int index = 0; index < turns; ++index) {
        if (index > 0) children += ",";
        children += turn(index, "ChatGPT said:");
    }
    return R"({
  "application": {"processIdentifier": 6901, "bundleIdentifier": ")" +
           std::string(OpenAIDesktopHost::bundleId) + R"(", "name": "ChatGPT"},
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

std::string claudeConversation(int turns) {
    std::string children;
    for (int index = 0; index < turns; ++index) {
        if (index > 0) children += ",";
        children += turn(index, "Claude responded:");
    }
    return R"({
  "application": {"processIdentifier": 6902, "bundleIdentifier": ")" +
           std::string(ClaudeApp::bundleId) + R"(", "name": "Claude"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedUIElement": {"element": "composer"},
                   "AXFocusedWindow": {"element": "window"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "Trip"}, "children": [
      {"id": "webArea", "attributes": {"AXRole": "AXWebArea", "AXDOMIdentifier": "dframe-main"}, "children": [
        {"id": "main", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkMain"}, "children": [)" +
           children + R"(,
          {"id": "composer",
           "attributes": {"AXRole": "AXTextArea", "AXDescription": "Write your prompt to Claude",
                          "AXDOMClassList": ["tiptap", "ProseMirror"], "AXWindow": {"element": "window"}},
           "editable": {"text": "What should I", "frame": [320, 760, 560, 48], "inset": [12, 14],
                        "font": {"name": ".AppleSystemUIFont", "size": 16}, "lineHeight": 20, "advance": 8,
                        "focused": true}}]}]}]}]}})";
}

template <class Adapter, class Read>
void measure(benchmark::State& state, const std::string& tree, const Adapter& adapter, Read read) {
    benchmarks::BenchmarkDesktop::reset();
    const int32_t processIdentifier = benchmarks::BenchmarkDesktop::launchFromJSON(tree);
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    if (!read(adapter, root)) {
        state.SkipWithError("the composer was not read");
        return;
    }
    benchmarks::BenchmarkDesktop::clearAccessibilityRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(adapter, root));
        ++reads;
    }
    state.counters["requestsPerRead"] =
        benchmark::Counter(static_cast<double>(benchmarks::BenchmarkDesktop::accessibilityRequestCount()) /
                           static_cast<double>(reads));
    benchmarks::BenchmarkDesktop::reset();
}

template <class Read>
void measureChatGPT(benchmark::State& state, Read read) {
    const ChatGPTNativeMacSurfaceAdapter adapter(ChatGPTNativeMacHost::unifiedDesktop, std::string(OpenAIDesktopHost::bundleId));
    measure(state, conversation(40), adapter, read);
}

void chatGPTDesktopStateRead(benchmark::State& state) {
    measureChatGPT(state, [](const auto& adapter, const auto& root) {
        return adapter.suggestionSurfaceState(root, 1).has_value();
    });
}
BENCHMARK(chatGPTDesktopStateRead)->Unit(benchmark::kMicrosecond);

void chatGPTDesktopContractsRead(benchmark::State& state) {
    measureChatGPT(state, [](const auto& adapter, const auto& root) {
        return adapter.surfaceContracts(root, 1).has_value();
    });
}
BENCHMARK(chatGPTDesktopContractsRead)->Unit(benchmark::kMicrosecond);

void claudeLeasedStateRead(benchmark::State& state) {
    const ClaudeNativeMacSurfaceAdapter adapter;
    measure(state, claudeConversation(40), adapter, [](const auto& reading, const auto& root) {
        return reading.suggestionSurfaceState(root, 1).has_value();
    });
}
BENCHMARK(claudeLeasedStateRead)->Unit(benchmark::kMicrosecond);

// A new adapter holds no lease, so every read searches for the composer.
void claudeFreshStateRead(benchmark::State& state) {
    const int unused = 0;
    measure(state, claudeConversation(40), unused, [](const auto&, const auto& root) {
        return ClaudeNativeMacSurfaceAdapter().suggestionSurfaceState(root, 1).has_value();
    });
}
BENCHMARK(claudeFreshStateRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
