#pragma once

// The backend for transformer models in GGUF files, run by llama.cpp on the processor. The
// model file is memory-mapped after its header and the bounds of its tensors were checked, so a
// missing, truncated or foreign file is a load error and never a half-loaded engine. A release of
// the model cache is first tried in a process of its own (Internal/GgufModelProof.h), once for its
// digest: a file that would end this process is a load error too.
//
// Each cache scope keeps one sequence of the model's attention cache between runs, with the
// tokens it holds: a new prompt reuses the longest common token prefix and drops the rest, so a
// writer who types on pays only for the new tokens. A run cancelled without a request to keep
// its cache gives back what it added at the scope's next use; an invalidated scope is dropped.
// When there are more scopes than sequences, or the cache is full, the least recently used
// scope goes. A long prompt the scope does not hold (a field just focused) is first run on its
// end only, so the first suggestion comes as soon as a short prompt's would; the whole prompt is
// evaluated in a sequence aside while the engine has no run (workWhileIdle), and the scope takes
// that sequence once it holds all but a few of a run's tokens.
//
// Tokens are chosen greedily. A prompt that ends inside a word is healed: the tokens that spell
// the partial word are taken back, and the first tokens chosen are the ones whose text agrees
// with it, so the continuation completes the word as the model would have spelled it. Every
// token carries its probability, the entropy of the distribution it came from and the margin
// between the two best logits (a token shown as one with the tokens before it that showed
// nothing, the least sure of their facts), and the same facts stop a run before a token the
// model is unsure of (LlamaCppBackendOptions::stop, with bars of its own for completing the typed
// word and for a chat turn): an empty suggestion is better than a wrong one. Long prompts are
// evaluated in batches, and cancellation is seen between two of them.
//
//     auto backend = LlamaCppInferenceBackend::make(configuration);   // a release whose first file is a GGUF
//     auto engine = InferenceEngine::make(backend);

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline {

// The backend's settings (outside the class: g++ refuses a nested record with default member
// initializers as a default argument of its enclosing class).
struct LlamaCppBackendOptions {
    // A run stops before a token the model is unsure of; model.json's "stop" changes these.
    ModelGenerationStop stop = ModelGenerationStop::standard();
    // Threads of one evaluation; 0: as many as the machine has, at most four.
    int32_t threads = 0;
    // Tokens the attention cache holds across every scope; a prompt keeps at most half of them.
    // (The cache of SmolLM2-360M's 2,048 tokens takes 84 MB, the model 386 MB.)
    uint32_t contextTokens = 2048;
    // Scopes kept at once, one cache sequence each.
    uint32_t maximumScopes = 8;
    // Prompt tokens evaluated between two looks at cancellation.
    uint32_t batchTokens = 128;
    // The most prompt tokens a run evaluates before its first token: a longer prompt that the
    // scope does not hold yet (a field just focused) runs on its start token and its last tokens
    // this many, and the whole prompt is evaluated aside while no run is in flight, `idleBatchTokens`
    // at a time, until the scope takes it. 0: a run evaluates its whole prompt.
    uint32_t firstPromptTokens = 64;
    uint32_t idleBatchTokens = 16;
    // A suggestion ends where a word ends, and a completion of the typed word by one letter is
    // not shown (Internal/WholeWordRelease.h); off, every token shows as the stop lets it through
    // (the keystroke benchmark records runs so).
    bool wholeWords = true;
};

class LlamaCppInferenceBackend final : public InferenceBackend {
public:
    using Options = LlamaCppBackendOptions;

    // Over a verified release of the model cache: its first file is the model.
    static std::shared_ptr<LlamaCppInferenceBackend> make(ModelCacheConfiguration configuration, Options options = {});
    // Over a model file as it is (benchmarks and tests).
    static std::shared_ptr<LlamaCppInferenceBackend> makeForFile(std::string modelPath, Options options = {});

    ~LlamaCppInferenceBackend() override;

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;
    bool workWhileIdle() override;

    // Tokens the model has evaluated so far (prompt and chosen tokens). Any thread.
    uint64_t evaluatedTokenCount() const;
    // The model's tokens for `text` as a prompt is tokenised (with the start token when the model
    // wants one); empty before a load. On the engine's worker, like every operation.
    std::vector<int32_t> tokenize(std::string_view text) const;
    // The text of one token as generation writes it.
    std::string tokenText(int32_t token) const;

    struct State;

private:
    struct Private {};

public:
    LlamaCppInferenceBackend(Private, std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvaline
