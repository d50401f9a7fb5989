#pragma once

// How the model benchmarks wait for a task on the main thread: as the application's main thread
// does, asleep until work is posted to it, since a main thread spinning on the two cores a run is
// timed on would take one from the model.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline::model_quality {

template <class T>
T await(Task<T> task) {
    auto& loop = MainRunLoop::shared();
    static std::mutex mutex;
    static std::condition_variable posted;
    static bool woken = false;
    static const bool installed = [&loop] {
        loop.setWakeHandler([] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                woken = true;
            }
            posted.notify_one();
        });
        return true;
    }();
    (void)installed;
    while (!task.isFinished()) {
        loop.drainReady();
        if (task.isFinished()) break;
        std::unique_lock<std::mutex> lock(mutex);
        posted.wait_for(lock, std::chrono::milliseconds(2), [] { return woken; });
        woken = false;
    }
    return task.result();
}

}  // namespace corvaline::model_quality
