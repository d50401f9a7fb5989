#pragma once

// The model load of the start-up road, timed.
//
//     ModelStartupResult result = co_await ModelStartup::load(ApplicationModelEngine::startupEngine());
//     if (!result.ready) ... result.failureDescription ...

#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Model/ModelReleaseDescriptor.h"

namespace corvaline {

struct ModelStartupResult {
    bool ready = false;
    double durationMs = 0;
    std::optional<std::string> failureDescription;
    // Which model a ready load loaded.
    std::optional<ModelReleaseDescriptor> descriptor{};
    bool operator==(const ModelStartupResult&) const = default;
};

// What the load needs of the engine. Main thread.
class ModelStartupEngine {
public:
    virtual ~ModelStartupEngine() = default;
    // One attempt; never throws.
    virtual Async<void> load() = 0;
    virtual Async<bool> ready() = 0;
    virtual Async<std::optional<ModelReleaseDescriptor>> loadedModelReleaseDescriptor() = 0;
    virtual Async<std::optional<std::string>> lastLoadFailureDescription() = 0;
};

struct ModelStartup {
    ModelStartup() = delete;

    // Only the load itself is timed; the reads after it are not.
    static Async<ModelStartupResult> load(std::shared_ptr<ModelStartupEngine> engine);
};

}  // namespace corvaline
