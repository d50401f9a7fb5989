#include "Diagnostics/DiagnosticLogCapture.h"

#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cassert>
#include <utility>

namespace corvaline {
namespace {

struct CapturedLines {
    Mutex mutex;
    std::vector<std::string> lines GUARDED_BY(mutex);
};

CapturedLines& capturedLines() {
    // Never destroyed: a line may be logged during process teardown.
    static CapturedLines* const lines = new CapturedLines();
    return *lines;
}

}  // namespace

std::atomic<bool>& DiagnosticLog::captureInstalled() noexcept {
    static std::atomic<bool> installed{false};
    return installed;
}

void DiagnosticLog::capture(std::string line) {
    CapturedLines& captured = capturedLines();
    MutexLock lock(captured.mutex);
    if (!captureInstalled().load(std::memory_order_relaxed)) return;
    captured.lines.push_back(std::move(line));
}

DiagnosticLogCapture::DiagnosticLogCapture() {
    CapturedLines& captured = capturedLines();
    MutexLock lock(captured.mutex);
    [[maybe_unused]] bool wasInstalled = DiagnosticLog::captureInstalled().exchange(true);
    assert(!wasInstalled && "only one DiagnosticLogCapture may live at a time");
    captured.lines.clear();
}

DiagnosticLogCapture::~DiagnosticLogCapture() {
    CapturedLines& captured = capturedLines();
    MutexLock lock(captured.mutex);
    DiagnosticLog::captureInstalled().store(false);
    captured.lines.clear();
}

std::vector<std::string> DiagnosticLogCapture::lines() const {
    CapturedLines& captured = capturedLines();
    MutexLock lock(captured.mutex);
    return captured.lines;
}

void DiagnosticLogCapture::clear() {
    CapturedLines& captured = capturedLines();
    MutexLock lock(captured.mutex);
    captured.lines.clear();
}

}  // namespace corvaline
