#include "Benchmarks/EndToEndKeystroke/EndToEndKeystrokeRowFailures.h"

#include "Diagnostics/DiagnosticLogCapture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace corvaline::acceptance {

namespace {

// Each row's first failure. The library's statistics over a row's repetitions read the first
// repetition's record, which it leaves unset when that repetition failed: with two that passed
// after it, the statistics read through a pointer that was never set and the whole executable
// crashed. So a row stays failed once it has failed. And a failure among repetitions that pass
// is left out of the aggregates the rows report, so the first is also written to the error stream.
std::map<std::string, std::string>& firstFailures() {
    static std::map<std::string, std::string> failures;
    return failures;
}

}  // namespace

const std::string* earlierFailure(const std::string& row) {
    const auto found = firstFailures().find(row);
    return found == firstFailures().end() ? nullptr : &found->second;
}

void fail(benchmark::State& state, const std::string& row, const std::string& why) {
    if (firstFailures().try_emplace(row, why).second) std::fprintf(stderr, "%s: %s\n", row.c_str(), why.c_str());
    state.SkipWithError(why.c_str());
}

// One raised before the loop counts no iterations, and the library's statistics over the
// repetitions then stop the whole executable on the mismatch instead of reporting the error.
void failBeforeTiming(benchmark::State& state, const std::string& row, const std::string& why) {
    for (auto _ : state) {
        fail(state, row, why);
        break;
    }
}

std::string startFailure(const DiagnosticLogCapture& log) {
    std::string why = "input never ran";
    const auto lines = log.lines();
    const auto first = lines.size() > 3 ? lines.end() - 3 : lines.begin();
    for (auto line = first; line != lines.end(); ++line) why += "; " + *line;
    return why;
}

}  // namespace corvaline::acceptance
