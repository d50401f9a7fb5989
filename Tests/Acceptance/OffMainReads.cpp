#include "Tests/Acceptance/OffMainReads.h"

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexSurfaceContractsReadExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <chrono>
#include <thread>

namespace corvaline::acceptance {

bool drainOffMainReads(TestExecutor& executor) {
    if (!CodexNativeMacInteractionSurfaceSession::captureWorkers()->waitUntilIdle(std::chrono::seconds(10))) return false;
    auto barrier = Task<bool>::start([]() -> Async<bool> {
        co_return co_await CodexSurfaceContractsReadExecutor::shared().run<bool>([] { return true; });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!barrier.isFinished()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace corvaline::acceptance
