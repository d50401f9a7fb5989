#include "Application/Runtime/Startup/ApplicationModelEngine.h"

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline::ApplicationModelEngine {

namespace {

std::shared_ptr<InferenceEngine>& selectedEngine() {
    static std::shared_ptr<InferenceEngine> engine;
    return engine;
}

class SelectedStartupEngine final : public ModelStartupEngine {
public:
    Async<void> load() override { co_await selection()->load(); }
    Async<bool> ready() override { co_return co_await selection()->ready(); }
    Async<std::optional<ModelReleaseDescriptor>> loadedModelReleaseDescriptor() override {
        co_return co_await selection()->loadedModelReleaseDescriptor();
    }
    Async<std::optional<std::string>> lastLoadFailureDescription() override {
        co_return co_await selection()->lastLoadFailureDescription();
    }
};

}  // namespace

std::shared_ptr<ModelStartupEngine> startupEngine() { return std::make_shared<SelectedStartupEngine>(); }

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
