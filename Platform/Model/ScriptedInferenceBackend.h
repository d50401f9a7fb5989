#pragma once

// A backend that plays scripted runs, for the tests of code written over the engine:
//
//     auto backend = ScriptedInferenceBackend::make();
//     auto gate = std::make_shared<ScriptedInferenceGate>();
//     backend->enqueue({.prefixes = {" see", " see you"}, .gate = gate, .gateAfterPrefixCount = 1});
//     auto previous = InferenceEngine::replaceSharedForTesting(InferenceEngine::make(backend));
//
// Runs are handed out in the order they were queued. With none left, a prompt that ends with
// one of the scripted answers' endings (the longest that fits) plays that answer; otherwise the
// run generates nothing. Everything the engine passes to it is recorded. Any thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Model/InferenceBackend.h"

namespace corvaline {

// Holds a scripted run until it is opened. Any thread.
class ScriptedInferenceGate final {
public:
    void open();
    bool isOpen() const;
    // Calls `wake` once the gate is open (at once if it is); false when it already is.
    bool waitUntilOpen(std::function<void()> wake);

private:
    mutable Mutex mutex_;
    bool open_ GUARDED_BY(mutex_) = false;
    std::vector<std::function<void()>> waiting_ GUARDED_BY(mutex_);
};

struct ScriptedInferenceRun {
    // The proven prefixes in order, each extending the one before; one token each.
    std::vector<std::string> prefixes{};
    InferenceExecutionStatus finalStatus = InferenceExecutionStatus::completed;
    std::optional<std::string> reason{};
    std::optional<InferenceGenerationTermination> termination = InferenceGenerationTermination::stopToken;
    // When set, the run waits at the gate once it has produced `gateAfterPrefixCount` prefixes.
    std::shared_ptr<ScriptedInferenceGate> gate{};
    size_t gateAfterPrefixCount = 0;
};

// "Thanks for the upd" → "ate on the build": a prompt ending with the ending gets the answer, one
// word per token. A prompt that has already taken some of the answer ("…the upda") gets the
// rest of it ("te on the build"), as a model that agrees with itself would.
struct ScriptedInferenceAnswer {
    std::string promptEnding{};
    std::string answer{};
    bool operator==(const ScriptedInferenceAnswer&) const = default;
};

class ScriptedInferenceBackend final : public InferenceBackend {
public:
    static std::shared_ptr<ScriptedInferenceBackend> make();

    void enqueue(ScriptedInferenceRun run);
    // Replaces the answers played when no run is queued.
    void setAnswers(std::vector<ScriptedInferenceAnswer> answers);
    // The run a prompt gets from `answers`: absent when none fits.
    static std::optional<ScriptedInferenceRun> answerRun(const std::vector<ScriptedInferenceAnswer>& answers,
                                                         std::string_view prompt);
    // The next loads fail with this description (absent: they succeed).
    void setLoadFailure(std::optional<std::string> description);
    // What a load that succeeds names (scriptedDescriptor() unless set).
    void setDescriptor(ModelReleaseDescriptor descriptor);

    std::vector<InferenceExecutionRequest> requests() const;
    std::vector<InferenceExecutionCancellationID> preservations() const;
    std::vector<std::optional<InferenceExecutionCancellationID>> invalidations() const;
    int64_t prewarmCount() const;
    int64_t loadCount() const;
    int64_t unloadCount() const;
    // How each run ended, in the order they ended.
    std::vector<InferenceExecutionStatus> finishedRuns() const;

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;

    static ModelReleaseDescriptor scriptedDescriptor();

    struct Records {
        std::deque<ScriptedInferenceRun> runs;
        std::vector<ScriptedInferenceAnswer> answers;
        std::optional<std::string> loadFailure;
        std::optional<ModelReleaseDescriptor> descriptor;
        std::vector<InferenceExecutionRequest> requests;
        std::vector<InferenceExecutionCancellationID> preservations;
        std::vector<std::optional<InferenceExecutionCancellationID>> invalidations;
        std::vector<InferenceExecutionStatus> finishedRuns;
        int64_t prewarms = 0;
        int64_t loads = 0;
        int64_t unloads = 0;
    };

private:
    std::shared_ptr<Records> records_ = std::make_shared<Records>();
    std::shared_ptr<Mutex> recordsMutex_ = std::make_shared<Mutex>();
};

}  // namespace corvaline
