#include "Application/Runtime/Startup/ApplicationModelEngine.h"

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline::ApplicationModelEngine {

namespace {

std::shared_ptr<InferenceEngine>& selectedEngine() {
    static std::shared_ptr<InferenceEngine> engine;
    return engine;
}

}  // namespace

std::shared_ptr<InferenceEngine> selection() {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<InferenceEngine>& engine = selectedEngine();
    if (!engine) engine = InferenceEngine::shared();
    return engine;
}

void resetSelectionForTesting() {
    CORVALINE_ASSERT_MAIN_THREAD();
    selectedEngine().reset();
}

}  // namespace corvaline::ApplicationModelEngine
