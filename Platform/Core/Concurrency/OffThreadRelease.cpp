#include "Platform/Core/Concurrency/OffThreadRelease.h"

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"

namespace corvaline {

void releaseRunLoopThread(std::shared_ptr<RunLoopThread> thread) {
    if (thread && thread->isCurrent()) mainExecutor().post([thread = std::move(thread)] {});
}

void releaseSerialQueue(std::shared_ptr<SerialQueue> queue) {
    if (queue && queue->isCurrent()) mainExecutor().post([queue = std::move(queue)] {});
}

}  // namespace corvaline
