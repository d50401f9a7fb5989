#pragma once

// One supported app on the simulated desktop, served by the system's real input road: the input
// monitor and its tap thread, the Tab capture gate, the input controller, one native app runtime
// adapter over the live-wired pipeline stack, the ghost-text panel and the keyboard injector.
// Only the product is the test's own: a one-field contract, a surface adapter that reads the
// field through the live accessibility reader, and a handler that stands in for the router.
// Free of the test framework, so the keystroke-road benchmark builds the same world.
//
// This header and KeystrokeRoadStack.h only name the world: its parts are built in sources of
// their own, each compiling at most one of the heavy headers, which KeystrokeRoadWorldParts.h
// joins: KeystrokeRoadWorldSurface.cpp (the field's reader and the pipeline),
// KeystrokeRoadWorldRuntime.cpp (the runtime adapter), KeystrokeRoadWorldRouting.cpp (the
// router's part and the stack), KeystrokeRoadWorldInput.cpp (the monitor and the input
// controller) and KeystrokeRoadWorldOutput.cpp (the panel and the injector).

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Tests/EndToEnd/KeystrokeRoadStack.h"

#include "Platform/Model/InferenceBackend.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvaline::keystroke_road {

inline std::filesystem::path oneFieldFixture(const std::filesystem::path& fixtures) {
    return fixtures / "Accessibility" / "TestSurface" / "one-field.json";
}

// Lets a real backend be asked, and answers who asked it what.
class RecordingBackend final : public InferenceBackend {
public:
    explicit RecordingBackend(std::shared_ptr<InferenceBackend> backend) : backend_(std::move(backend)) {}

    std::vector<InferenceExecutionRequest> requests() const {
        MutexLock lock(mutex_);
        return requests_;
    }

    InferenceBackendLoadResult load() override { return backend_->load(); }
    void unload() override { backend_->unload(); }
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override {
        {
            MutexLock lock(mutex_);
            requests_.push_back(request);
        }
        return backend_->beginGeneration(request);
    }
    void preserveCache(const InferenceExecutionCancellationID& id) override { backend_->preserveCache(id); }
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& id) override { backend_->invalidateCache(id); }
    void prewarm() override { backend_->prewarm(); }

private:
    std::shared_ptr<InferenceBackend> backend_;
    mutable Mutex mutex_;
    std::vector<InferenceExecutionRequest> requests_ GUARDED_BY(mutex_);
};

}  // namespace corvaline::keystroke_road
