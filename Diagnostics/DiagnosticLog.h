#pragma once

#include "Diagnostics/DeferredDiagnosticValue.h"

#include <atomic>
#include <exception>
#include <string>

namespace corvaline {

// The one diagnostic log of the application.
//
// Every subsystem hands its diagnostic lines here, each beginning with a bracketed
// component tag ("[App] ", "[Input] ", ...), and always as a callable that builds the
// line:
//
//     DiagnosticLog::log([&] { return "[App] start skipped: isStarting=" + flag(isStarting); });
//
// The log records nothing and never calls the callable, so neither the cost of a line
// nor any text it would contain is ever paid or kept. (Only a test's DiagnosticLogCapture
// makes it build and keep the lines.) It is callable from any thread,
// never blocks and never fails. A ready-made string is refused at compile time: that
// would build the line eagerly.
//
// User text never goes into a line; put its length there instead
// (DevelopmentDiagnostics::compactTextSnapshot).
class DiagnosticLog final {
public:
    DiagnosticLog() = delete;

    template <class Message>
        requires DeferredDiagnosticValue<Message, std::string>
    static void log(Message&& message) noexcept {
        if (captureInstalled().load(std::memory_order_acquire)) [[unlikely]] {
            try {
                capture(std::string(message()));
            } catch (...) {
                // A failing message is dropped, as the log never fails.
            }
        }
    }

private:
    friend class DiagnosticLogCapture;
    static std::atomic<bool>& captureInstalled() noexcept;
    static void capture(std::string line);
};

}  // namespace corvaline
