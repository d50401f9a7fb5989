#pragma once

// How a keystroke row fails: every repetition after a failed one fails too, with the first
// failure's reason (see the source for why), and the error is raised inside the timing loop.
// Apart from the benchmarks' source, which is the heaviest compile of the tree.

#include <string>

namespace benchmark {
class State;
}  // namespace benchmark

namespace corvaline {
class DiagnosticLogCapture;
}  // namespace corvaline

namespace corvaline::acceptance {

// The first failure of the row in an earlier repetition; null when it has none.
const std::string* earlierFailure(const std::string& row);
// Fails this repetition of the row, inside the timing loop (which the caller leaves next).
void fail(benchmark::State& state, const std::string& row, const std::string& why);
// Fails a repetition before its first iteration.
void failBeforeTiming(benchmark::State& state, const std::string& row, const std::string& why);
// Why the start road did not get input running: the log's last lines.
std::string startFailure(const DiagnosticLogCapture& log);

}  // namespace corvaline::acceptance
