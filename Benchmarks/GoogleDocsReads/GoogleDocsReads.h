#pragma once

// The Docs read benchmarks in the sources that compile them, each parsing at most one heavy part
// of the reading headers: the discovery, the document-end proof and the placement reads
// (GoogleDocsReadsDiscovery.cpp), the facts reads and the structural discovery of the reading core
// (GoogleDocsReadsCore.cpp), the reads of a typed page through the core and the Chrome facade
// (GoogleDocsReadsTyping.cpp), and the edits of a launched page through the simulated
// accessibility host (GoogleDocsReadsPage.cpp). The benchmark's own source registers them all, in
// one order.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvaline {

class LiveAXReader;

namespace benchmarks::docs_reads {

// A Docs page of the tests' accessibility fixtures, by its name under GoogleDocs/.
std::filesystem::path fixture(std::string_view name);

// Runs `read` once per iteration until it answers a failure, which stops the run; `counter` is
// the page's accessibility requests per completed read.
void measureReads(benchmark::State& state, const char* counter, const std::function<const char*()>& read);

// Edits of a launched page.
// Chrome's Word document end: its semantic group split into 64 fragments, the caret at the
// group's semantic end; that end's UTF-16 location in the editor's text.
int64_t spreadSemanticGroup(int32_t processIdentifier);
// Safari's page draws its caret after the last word.
void drawSafariCaretAfterLastWord(int32_t processIdentifier);
// The Calibri document end after `typed` was typed at its end: the editor's text becomes
// `editorText` with the caret at `editorSelection`, and the semantic group, its last line and
// the caret move along.
void typeAtCalibriDocumentEnd(int32_t processIdentifier, std::string editorText, int64_t editorSelection,
                              std::string_view typed, const LiveAXReader& reader);

void chromeDocumentDiscovery(benchmark::State& state);
void safariDocumentDiscovery(benchmark::State& state);
void chromeDocumentEndProof(benchmark::State& state);
void chromeArialPlacementRead(benchmark::State& state);
void chromeCalibriPlacementRead(benchmark::State& state);

void chromeFactsRead(benchmark::State& state);
void safariFactsRead(benchmark::State& state);
void chromeProjectedSuggestionRead(benchmark::State& state);
void chromeFacadeProjectedSuggestionRead(benchmark::State& state);
void chromeFacadeLiveSuggestionRead(benchmark::State& state);
void chromeStructuralDiscovery(benchmark::State& state);
void safariStructuralDiscovery(benchmark::State& state);

}  // namespace benchmarks::docs_reads
}  // namespace corvaline
