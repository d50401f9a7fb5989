#pragma once

// The model road on the real engine: a pipeline over the local model executor, the n-gram model
// of the standard release (copied once into a temporary model cache) on its own worker thread,
// and an output executor that shows at once. Everything runs on the process's real main run loop.
// The road is built in a source of its own (ModelRoad.cpp), apart from the timing loops.

#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"

#include <chrono>
#include <memory>
#include <thread>

namespace corvaline {
class InferenceEngine;
}

namespace corvaline::model_road {

// Copies the standard release into a temporary model cache, once, and makes its engine the
// shared one, loaded and ready (ModelRoad+Model.cpp).
void prepareModel();
std::shared_ptr<InferenceEngine> preparedEngine();

// Runs the main run loop until `done` holds; false when it still does not after `limit` of real
// time (a model that stays silent never shows a suggestion).
template <class Done>
bool drainUntil(Done&& done, std::chrono::nanoseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MainRunLoop::shared().drainReady();
    }
    return true;
}

// Runs the main run loop until the task has finished; its result.
template <class T>
T await(Task<T> task) {
    while (!task.isFinished()) {
        MainRunLoop::shared().drainReady();
        std::this_thread::yield();
    }
    return task.result();
}

class Road final {
public:
    Road();
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // The next revision of the draft, until the pipeline has taken it.
    void update();
    void waitForModelIdle();
    void reset(AutocompleteCancellationCachePolicy policy);
    // Drops the model executor's cache as the policy says.
    void cancelExecution(AutocompleteCancellationCachePolicy policy);
    // A suggestion is on screen.
    bool shown() const;
    // A model execution returned since clearAnswered(), before its outcome was applied.
    bool answered() const;
    void clearAnswered();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace corvaline::model_road
