#pragma once

// A test-only view of what the diagnostic log is handed.
//
//     DiagnosticLogCapture capture;          // from now on messages are built and kept
//     appState.setReady();
//     EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[AppState] Transition: Disabled → ready"}));
//
// While no capture lives (always, outside tests) the log evaluates nothing. At most one
// capture lives at a time; it is thread-safe.

#include <string>
#include <vector>

namespace corvaline {

class DiagnosticLogCapture final {
public:
    DiagnosticLogCapture();
    ~DiagnosticLogCapture();
    DiagnosticLogCapture(const DiagnosticLogCapture&) = delete;
    DiagnosticLogCapture& operator=(const DiagnosticLogCapture&) = delete;

    // Every line logged since the capture began (or since the last clear), in order.
    std::vector<std::string> lines() const;
    void clear();
};

}  // namespace corvaline
