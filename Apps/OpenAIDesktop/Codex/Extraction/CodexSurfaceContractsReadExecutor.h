#pragma once

// The one place where Codex contract reads run off the main thread: a serial queue of its own,
// made on first use and kept for the life of the process, so that two reads never overlap
// anywhere in the process. A read runs as a step of the awaiting task: the task's cancellation
// is visible to the read on the queue, and the task goes on on the main thread with its result.

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/SerialQueueStep.h"

#include <string_view>
#include <utility>

namespace corvaline {

template <class T>
class NoDestructor;

class CodexSurfaceContractsReadExecutor final {
public:
    static constexpr std::string_view queueLabel = "com.corvaline.codex-surface-contracts-read";

    static CodexSurfaceContractsReadExecutor& shared();

    CodexSurfaceContractsReadExecutor(const CodexSurfaceContractsReadExecutor&) = delete;
    CodexSurfaceContractsReadExecutor& operator=(const CodexSurfaceContractsReadExecutor&) = delete;

    template <class T, class Read>
    Async<T> run(Read read) {
        return runOnSerialQueue<T>(queue_, std::move(read));
    }

    // Whether the caller is a read of this executor.
    bool isCurrent() const { return queue_.isCurrent(); }

private:
    friend class NoDestructor<CodexSurfaceContractsReadExecutor>;
    CodexSurfaceContractsReadExecutor();

    // Its own thread even under a test executor: the queue outlives every test.
    SerialQueue queue_;
};

}  // namespace corvaline
