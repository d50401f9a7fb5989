#pragma once

// Lets the reads that run off the main thread deliver before a test looks: the Codex contracts
// reads (a serial queue, so a block queued after them runs once they have posted their results)
// and the selection captures. Waits in real time, bounded; false when they did not finish.

namespace corvaline {
class TestExecutor;
}  // namespace corvaline

namespace corvaline::acceptance {

bool drainOffMainReads(TestExecutor& executor);

}  // namespace corvaline::acceptance
