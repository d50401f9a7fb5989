// The Codex thread read made on every contracts read of the task composer: a thread of 96
// top-level children, each exchange a message, a reply with a paragraph, a list, a heading, a
// code block and a 2 x 2 table, and its controls.

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Joins pieces of a tree's text (in place of chains of +, which g++ 12 warns about falsely).
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (const auto piece : pieces) joined += piece;
    return joined;
}

std::string exchange(int index) {
    const auto number = std::to_string(index);
    const auto id = [&](std::string_view name) { return cat({"\"x", number, name, "\""}); };
    const auto cell = [&](int row, int column, std::string_view text) {
        const auto rowText = std::to_string(row);
        const auto columnText = std::to_string(column);
        return cat({"{\"id\": ", id(cat({"c", rowText, columnText})), ", \"attributes\": {\"AXRole\": \"AXCell\", ",
                    "\"AXARIARowIndex\": ", rowText, ", \"AXARIAColumnIndex\": ", columnText,
                    "}, \"children\": [{\"attributes\": {\"AXRole\": \"AXStaticText\", \"AXValue\": \"", text,
                    "\"}}]}"});
    };
    const auto refs = [&](std::string_view a, std::string_view b) {
        return cat({"[{\"element\": ", id(a), "}, {\"element\": ", id(b), "}]"});
    };
    return cat({R"({"attributes": {"AXRole": "AXHeading", "AXTitle": "You said:", "AXDOMClassList": ["sr-only", "select-none"]}},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["bg-token-foreground/5", "max-w-[77%]"]}, "children": [
        {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_paragraph_u"]}, "children": [
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "Why does the build fail on step )",
                number, R"(?"}}]}]},
      {"attributes": {"AXRole": "AXHeading", "AXTitle": "ChatGPT said:", "AXDOMClassList": ["sr-only", "select-none"]}},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_markdownText_9f"]}, "children": [
        {"attributes": {"AXRole": "AXStaticText", "AXValue": "The linker misses a library; "}},
        {"attributes": {"AXRole": "AXLink", "AXDOMClassList": []}, "children": [
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "see the notes"}}]}]},
      {"attributes": {"AXRole": "AXList", "AXDOMClassList": []}, "children": [
        {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": []}, "children": [
          {"attributes": {"AXRole": "AXListMarker", "AXValue": "1. "}},
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "Check the flags"}}]},
        {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": []}, "children": [
          {"attributes": {"AXRole": "AXListMarker", "AXValue": "2. "}},
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "Rerun the tests"}}]}]},
      {"attributes": {"AXRole": "AXHeading", "AXTitle": "Next", "AXDOMClassList": []}, "children": [
        {"attributes": {"AXRole": "AXStaticText", "AXValue": "Next"}}]},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_codeBlock_3c"]}, "children": [
        {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["flex"]}, "children": [
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "bash"}},
          {"attributes": {"AXRole": "AXButton", "AXDescription": "Copy"}}]},
        {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["whitespace-pre"]}, "children": [
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "make clean\nmake"}}]}]},
      {"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_tableContainer_1"]}, "children": [
        {"attributes": {"AXRole": "AXTable", "AXARIARowCount": 2, "AXARIAColumnCount": 2}, "children": [
          {"attributes": {"AXRole": "AXRow"}, "children": [)",
                cell(1, 1, "Name"), ",", cell(1, 2, "Value"), R"(]},
          {"attributes": {"AXRole": "AXRow"}, "children": [)",
                cell(2, 1, "a"), ",", cell(2, 2, "1"), R"(]},
          {"attributes": {"AXRole": "AXColumn", "AXChildren": )",
                refs("c11", "c21"), R"(}},
          {"attributes": {"AXRole": "AXColumn", "AXChildren": )",
                refs("c12", "c22"), R"(}},
          {"attributes": {"AXRole": "AXGroup", "AXChildren": )",
                refs("c11", "c12"), R"(}}]},
        {"attributes": {"AXRole": "AXButton", "AXDescription": "Copy table"}}]},
      {"attributes": {"AXRole": "AXButton", "AXDescription": "Copy message", "AXDOMClassList": []}},
      {"attributes": {"AXRole": "AXButton", "AXDescription": "Fork from this point", "AXDOMClassList": []}})"});
}

// Nine exchanges of ten children, and six closing lines of the last reply moved before its
// controls: 96 children.
std::string thread() {
    std::string children;
    for (int index = 0; index < 9; ++index) {
        if (index > 0) children += ",";
        children += exchange(index);
    }
    const auto lastControls = children.rfind(R"({"attributes": {"AXRole": "AXButton", "AXDescription": "Copy message")");
    std::string extra;
    for (int line = 0; line < 6; ++line) {
        extra += R"({"attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["_paragraph_e"]}, "children": [
          {"attributes": {"AXRole": "AXStaticText", "AXValue": "One more line of the reply."}}]},)";
    }
    children.insert(lastControls, extra);
    return cat({R"({
  "application": {"processIdentifier": 6903, "bundleIdentifier": ")",
                OpenAIDesktopHost::bundleId, R"(", "name": "Codex"},
  "root": {"id": "application", "attributes": {"AXRole": "AXApplication"}, "children": [
    {"id": "window", "attributes": {"AXRole": "AXWindow"}, "children": [
      {"id": "thread", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["thread-scroll-container"]}, "children": [
        {"id": "content", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": []}, "children": [)",
                children, R"(]}]}]}]}})"});
}

void codexThreadRead(benchmark::State& state) {
    const auto host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
    const int32_t processIdentifier = host->loadApplicationFromJSON(thread());
    const std::optional<AXUIElement> root = host->element(processIdentifier, "thread");
    const LiveAXReader reader;
    int64_t visits = 0;
    const auto first = CodexTranscriptExtractor::read(root, reader, visits);
    const auto* exchanges = first.transcript();
    if (!first.is<CodexTranscriptRead::Proven>() || !exchanges || exchanges->size() != 9) {
        state.SkipWithError("the thread was not proven");
        return;
    }
    host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CodexTranscriptExtractor::read(root, reader, visits));
        ++reads;
    }
    state.counters["visitsPerRead"] = benchmark::Counter(static_cast<double>(visits));
    state.counters["requestsPerRead"] =
        benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(reads));
}
BENCHMARK(codexThreadRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
