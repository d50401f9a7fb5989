#pragma once

// What the engine runs on. The engine owns the worker thread, streaming, cancellation and the
// facts; a backend only loads a model and chooses tokens one at a time. Every operation is
// called on the engine's worker, one at a time, so a backend needs no locks of its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "InferenceContracts/InferenceGenerationTermination.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Model/InferenceExecutionRequest.h"
#include "Platform/Model/InferenceExecutionResult.h"
#include "Platform/Model/ModelReleaseDescriptor.h"

namespace corvaline {

// One chosen token and the distribution it was chosen from.
struct InferenceBackendToken {
    std::string text{};
    std::optional<float> probability{};
    // The entropy of the whole distribution the token was chosen from.
    std::optional<float> entropyNats{};
    // The probability among the candidates the token was chosen from, and their entropy.
    std::optional<float> candidateProbability{};
    std::optional<float> candidateEntropyNats{};
    std::optional<float> top1ToTop2LogitMargin{};
    // Set for a token constrained to complete the prompt's partial last word: the probability
    // mass of the candidates compatible with it.
    std::optional<float> healingCompatibleProbabilityMass{};
    bool constrainedByTokenHealing = false;
    std::optional<int64_t> vocabularySize{};

    bool operator==(const InferenceBackendToken&) const = default;
};

// How a run ended, as the backend sees it.
struct InferenceBackendEnd {
    InferenceExecutionStatus status = InferenceExecutionStatus::completed;
    std::optional<std::string> reason{};
    std::optional<InferenceGenerationTermination> termination{};

    bool operator==(const InferenceBackendEnd&) const = default;
};

struct InferenceBackendStep {
    CaseVariant<InferenceBackendToken, InferenceBackendEnd> value;

    static InferenceBackendStep token(InferenceBackendToken token);
    static InferenceBackendStep end(InferenceBackendEnd end);
};
extern template class CaseVariant<InferenceBackendToken, InferenceBackendEnd>;

class InferenceBackendGeneration {
public:
    virtual ~InferenceBackendGeneration() = default;

    // The next token or the end. Absent: not ready yet; the backend calls `wake` (from any
    // thread, once) when it is, and the engine asks again.
    virtual std::optional<InferenceBackendStep> next(std::function<void()> wake) = 0;
    // The run is over with `status` (also when the engine stopped it).
    virtual void finish(InferenceExecutionStatus status) = 0;
};

struct InferenceBackendLoadResult {
    std::optional<ModelReleaseDescriptor> descriptor{};
    // Set when the load failed.
    std::optional<std::string> failureDescription{};
};

class InferenceBackend {
public:
    virtual ~InferenceBackend() = default;

    virtual InferenceBackendLoadResult load() = 0;
    virtual void unload() = 0;
    // Starts one run on a loaded model.
    virtual std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) = 0;
    virtual void preserveCache(const InferenceExecutionCancellationID& cancellationID) = 0;
    // Without an id: every cache entry.
    virtual void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) = 0;
    // Touches the model once so that the next run starts warm.
    virtual void prewarm() = 0;
    // A bounded piece of work that makes later runs cheaper, called while no run is in flight or
    // waiting; answers whether more is left (the engine calls again while it stays idle).
    virtual bool workWhileIdle() { return false; }
    // A loaded backend that serves in place of the model chosen (FallbackInferenceBackend) loads
    // the chosen one and serves it from now on; called only while no run is in flight. Absent
    // when nothing changed: the chosen model already serves, or nothing stands in for it.
    virtual std::optional<InferenceBackendLoadResult> switchToChosen() { return std::nullopt; }
};

}  // namespace corvaline
