#include "Platform/Model/LlamaCppInferenceBackend.h"

#include <llama.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "Platform/Model/Internal/ExecutionRecords.h"
#include "Platform/Model/Internal/GgufModelProof.h"
#include "Platform/Model/Internal/LlamaCppBackendState.h"
#include "Platform/Model/Internal/PromptText.h"
#include "Platform/Model/Internal/WholeWordRelease.h"
#include "Platform/Model/ModelReleaseStore.h"

namespace corvaline {

namespace {

// Silent tokens (those that only spell the healed part of a word, or half a character) one
// step may choose before it gives up.
constexpr int silentTokenLimit = 32;

// The distribution of the next token over the whole vocabulary, from the logits.
struct Distribution {
    const float* logits = nullptr;
    int32_t size = 0;
    float maximum = 0;
    double logNormaliser = 0;
    double entropy = 0;

    static Distribution of(const float* logits, int32_t size) {
        Distribution d{.logits = logits, .size = size};
        d.maximum = *std::max_element(logits, logits + size);
        double sum = 0;
        double weighted = 0;
        // Exponentials in single precision, summed in double: a token's share comes out to a few
        // parts in ten million, and the vocabulary's exponentials cost less than in double.
        for (int32_t i = 0; i < size; ++i) {
            const float shifted = logits[i] - d.maximum;
            const double e = std::exp(shifted);
            sum += e;
            weighted += e * static_cast<double>(shifted);
        }
        d.logNormaliser = std::log(sum);
        d.entropy = d.logNormaliser - weighted / sum;
        return d;
    }

    double probability(int32_t token) const {
        return std::exp(static_cast<double>(logits[token]) - maximum - logNormaliser);
    }
};

}  // namespace

namespace {

class LlamaCppGeneration final : public InferenceBackendGeneration {
public:
    LlamaCppGeneration(std::shared_ptr<LlamaCppInferenceBackend::State> state, const InferenceExecutionRequest& request)
        : state_(std::move(state)), scope_(request.cacheScope.value), owner_(request.cancellationID.value) {
        const std::string& suffix = request.requiredPromptSuffix.value_or("");
        if (request.requiredPromptSuffix && !request.prompt.ends_with(suffix)) {
            failure_ = std::string(InferenceExecutionReason::promptSuffixMismatch);
            return;
        }
        if (!state_->loaded()) return;
        std::string context =
            model::promptWithinCapacity(request.prompt, request.capacityFallbackPrompt, request.promptWordCapacity);
        const size_t reserve = static_cast<size_t>(std::clamp<int64_t>(request.maximumTokenCount, 1, 256)) + silentTokenLimit;
        const size_t limit = state_->promptTokenLimit > reserve ? state_->promptTokenLimit - reserve : 1;
        std::vector<llama_token> tokens = state_->tokenize(context);
        if (tokens.size() > limit && request.capacityFallbackPrompt && context != *request.capacityFallbackPrompt) {
            context = *request.capacityFallbackPrompt;
            tokens = state_->tokenize(context);
        }
        if (tokens.size() > limit) {
            // The oldest text goes, in steps; the start token, when the model has one, stays first.
            const size_t keepFirst = !tokens.empty() && tokens.front() == llama_vocab_bos(state_->vocab) ? 1 : 0;
            const auto drop = static_cast<std::ptrdiff_t>(model::steppedExcess(tokens.size() - keepFirst, limit - keepFirst));
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(keepFirst), tokens.begin() + static_cast<std::ptrdiff_t>(keepFirst) + drop);
        }
        // The writer's own text decides whether a word is still being typed: without a required
        // suffix, the prompt's end.
        const std::string& visible = request.requiredPromptSuffix ? suffix : context;
        const ModelGenerationBars bars = state_->options.stop.bars(
            request.requiredPromptSuffix && context.ends_with(suffix) &&
            model::isChatTurn(std::string_view(context).substr(0, context.size() - suffix.size())));
        // The bar of a token chosen to agree with what the writer typed: an opening word after
        // their white space, or the rest of their word by how much of it they typed.
        const size_t stem = model::trailingWord(visible).size();
        freeBar_ = bars.minimumTokenProbability;
        healedBar_ = !visible.empty() && model::isBlank(static_cast<unsigned char>(visible.back()))
                         ? bars.minimumOpeningProbability.value_or(freeBar_)
                     : stem <= 3 ? bars.minimumShortCompletionShare.value_or(bars.minimumCompletionShare.value_or(freeBar_))
                                 : bars.minimumCompletionShare.value_or(freeBar_);
        maximumEntropy_ = bars.maximumEntropyNats;
        minimumMargin_ = bars.minimumLogitMargin;
        size_t span = 0;
        if (!visible.empty() && model::isWordByte(static_cast<unsigned char>(visible.back()))) {
            span = model::trailingWord(context).size();
        } else {
            while (span < context.size() && model::isBlank(static_cast<unsigned char>(context[context.size() - 1 - span]))) ++span;
        }
        // Token healing: the tokens that spell the end of the prompt are taken back, and the
        // first tokens chosen must spell it again.
        while (healing_.size() < span && tokens.size() > 1) {
            healing_ = state_->pieces[static_cast<size_t>(tokens.back())] + healing_;
            tokens.pop_back();
        }
        if (tokens.empty()) return;
        if (state_->options.wholeWords) release_.emplace(stem > 0);
        std::tie(epoch_, base_) = state_->enter(scope_, owner_, tokens);
        pending_.assign(tokens.begin() + static_cast<std::ptrdiff_t>(base_), tokens.end());
        entered_ = true;
    }

    std::optional<InferenceBackendStep> next(std::function<void()> wake) override {
        if (!release_) return produce(std::move(wake));
        for (;;) {
            if (auto token = release_->take()) return InferenceBackendStep::token(std::move(*token));
            if (ended_) return *ended_;
            std::optional<InferenceBackendStep> step = produce(wake);
            if (!step) return std::nullopt;
            if (auto* token = std::get_if<InferenceBackendToken>(&step->value)) {
                release_->accept(std::move(*token));
                if (release_->silenced() || release_->lineEnded()) ended_ = stop(InferenceGenerationTermination::stopToken);
                continue;
            }
            const auto& end = std::get<InferenceBackendEnd>(step->value);
            release_->end(end.status == InferenceExecutionStatus::completed && wordEndedAtStop_);
            ended_ = std::move(*step);
        }
    }

    void finish(InferenceExecutionStatus status) override {
        if (entered_) state_->finished(scope_, owner_, epoch_, base_, status);
    }

private:
    // The run's next token as the stop judged it, or its end.
    std::optional<InferenceBackendStep> produce(std::function<void()> wake) {
        wordEndedAtStop_ = false;
        if (failure_) return InferenceBackendStep::end({.status = InferenceExecutionStatus::failed, .reason = failure_});
        if (!state_->loaded()) return failed(InferenceExecutionReason::modelUnloaded);
        if (!entered_) return stop(InferenceGenerationTermination::stopToken);
        auto* scope = state_->scopeOwnedBy(scope_, epoch_);
        // Invalidated, or taken by a newer run of the same scope: this run has been cancelled.
        if (!scope) {
            return InferenceBackendStep::end({.status = InferenceExecutionStatus::cancelled,
                                              .termination = InferenceGenerationTermination::producerCancelled});
        }
        if (!pending_.empty()) {
            const size_t count = std::min<size_t>(pending_.size(), std::max<uint32_t>(state_->options.batchTokens, 1));
            const bool last = count == pending_.size();
            if (!state_->decode(scope_, *scope, std::span(pending_.data(), count), last)) {
                return failed(InferenceExecutionReason::backendFailure);
            }
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
            if (!last) {
                // The engine looks at cancellation before it asks again.
                wake();
                return std::nullopt;
            }
        }
        // The tokens this step chose before the one that shows text (the healed word spelt in
        // pieces, or just spelt again, a character's first bytes): the token shown carries the
        // least sure of their facts, and the stop judges it on them.
        std::optional<InferenceBackendToken> spelled;
        for (int silent = 0; silent < silentTokenLimit; ++silent) {
            if (chosen_) {
                if (scope->tokens.size() + 1 >= static_cast<size_t>(state_->promptTokenLimit) * 2) return stop(InferenceGenerationTermination::modelTokenLimit);
                const llama_token token = *std::exchange(chosen_, std::nullopt);
                if (!state_->decode(scope_, *scope, std::span(&token, 1), true)) return failed(InferenceExecutionReason::backendFailure);
            }
            const float* logits = llama_get_logits_ith(state_->context, -1);
            if (!logits) return failed(InferenceExecutionReason::backendFailure);
            const Distribution distribution = Distribution::of(logits, state_->vocabularySize);
            InferenceBackendToken token;
            const std::optional<llama_token> choice = healing_.empty() ? chooseFreely(distribution, token)
                                                                       : chooseHealing(distribution, token);
            if (!choice) {
                // The model ends the text here (or nothing agrees with the typed word).
                wordEndedAtStop_ = true;
                return stop(InferenceGenerationTermination::stopToken);
            }
            if (spelled) token = leastSure(*spelled, std::move(token));
            chosen_ = *choice;
            const std::string& piece = state_->pieces[static_cast<size_t>(*choice)];
            if (!healing_.empty()) {
                if (piece.size() >= healing_.size()) {
                    undecoded_ += piece.substr(healing_.size());
                    healing_.clear();
                } else {
                    healing_.erase(0, piece.size());
                }
            } else {
                undecoded_ += piece;
            }
            size_t complete = 0;
            model::isUtf8Prefix(undecoded_, &complete);
            if (complete == 0) {
                spelled = std::move(token);
                continue;
            }
            // The shown token is judged by its own kind's bar, on the facts of all it took.
            if (unsure(token)) {
                wordEndedAtStop_ = !model::isWordByte(static_cast<unsigned char>(undecoded_.front()));
                return stop(InferenceGenerationTermination::stopToken);
            }
            token.text = undecoded_.substr(0, complete);
            undecoded_.erase(0, complete);
            return InferenceBackendStep::token(std::move(token));
        }
        return stop(InferenceGenerationTermination::healingReplayLimit);
    }

    static InferenceBackendStep stop(InferenceGenerationTermination termination) {
        return InferenceBackendStep::end({.status = InferenceExecutionStatus::completed, .termination = termination});
    }
    static InferenceBackendStep failed(std::string_view reason) {
        return InferenceBackendStep::end({.status = InferenceExecutionStatus::failed, .reason = std::string(reason)});
    }

    // The two best choosable tokens among those `admits`, which is asked only of a token whose
    // logit would place it among the two (some twenty of the vocabulary's tens of thousands).
    template <class Admits>
    std::pair<std::optional<llama_token>, std::optional<llama_token>> bestTwo(const Distribution& distribution,
                                                                              Admits admits) const {
        std::optional<llama_token> first, second;
        for (llama_token t = 0; t < distribution.size; ++t) {
            const float logit = distribution.logits[t];
            if (second && !(logit > distribution.logits[*second])) continue;
            if (!state_->choosable[static_cast<size_t>(t)] || !admits(t)) continue;
            if (!first || logit > distribution.logits[*first]) {
                second = first;
                first = t;
            } else if (!second || logit > distribution.logits[*second]) {
                second = t;
            }
        }
        return {first, second};
    }

    void describe(const Distribution& distribution, llama_token chosen, std::optional<llama_token> runnerUp,
                  InferenceBackendToken& token) const {
        token.probability = static_cast<float>(distribution.probability(chosen));
        token.entropyNats = static_cast<float>(distribution.entropy);
        token.candidateProbability = token.probability;
        token.candidateEntropyNats = token.entropyNats;
        if (runnerUp) token.top1ToTop2LogitMargin = distribution.logits[chosen] - distribution.logits[*runnerUp];
        token.vocabularySize = distribution.size;
    }

    // The facts of two tokens that show as one, where the stop reads them: each the less sure of
    // the two, the margin of the free choices only. The vocabulary's own probability and entropy,
    // and whether the choice agreed with the typed word, stay the shown token's.
    static InferenceBackendToken leastSure(const InferenceBackendToken& earlier, InferenceBackendToken later) {
        later.candidateProbability = lower(earlier.candidateProbability, later.candidateProbability);
        later.candidateEntropyNats = higher(earlier.candidateEntropyNats, later.candidateEntropyNats);
        later.healingCompatibleProbabilityMass = lower(earlier.healingCompatibleProbabilityMass, later.healingCompatibleProbabilityMass);
        if (!earlier.constrainedByTokenHealing && !later.constrainedByTokenHealing) {
            later.top1ToTop2LogitMargin = lower(earlier.top1ToTop2LogitMargin, later.top1ToTop2LogitMargin);
        }
        return later;
    }
    static std::optional<float> lower(std::optional<float> a, std::optional<float> b) {
        if (a && b) return std::min(*a, *b);
        return a ? a : b;
    }
    static std::optional<float> higher(std::optional<float> a, std::optional<float> b) {
        if (a && b) return std::max(*a, *b);
        return a ? a : b;
    }

    // Whether the facts of a chosen token say the model is unsure of it. While the typed word is
    // healed, the margin is the whole vocabulary's and says nothing of the choice.
    bool unsure(const InferenceBackendToken& token) const {
        const double bar = token.constrainedByTokenHealing ? healedBar_ : freeBar_;
        return token.candidateProbability.value_or(0) < bar || token.candidateEntropyNats.value_or(0) > maximumEntropy_ ||
               (!token.constrainedByTokenHealing &&
                token.top1ToTop2LogitMargin.value_or(std::numeric_limits<float>::infinity()) < minimumMargin_);
    }

    // Whether the token's text, after what is still waiting of a character, keeps the
    // continuation well-formed UTF-8.
    bool keepsTextWellFormed(llama_token t, std::string_view visible) const {
        if (undecoded_.empty() && visible.size() == state_->pieces[static_cast<size_t>(t)].size()) {
            return state_->startsCleanly[static_cast<size_t>(t)];
        }
        return model::isUtf8Prefix(undecoded_ + std::string(visible));
    }

    std::optional<llama_token> chooseFreely(const Distribution& distribution, InferenceBackendToken& token) const {
        auto wellFormed = [&](llama_token t) {
            return llama_vocab_is_eog(state_->vocab, t) || keepsTextWellFormed(t, state_->pieces[static_cast<size_t>(t)]);
        };
        const auto [first, second] = bestTwo(distribution, wellFormed);
        if (!first || llama_vocab_is_eog(state_->vocab, *first)) return std::nullopt;
        describe(distribution, *first, second, token);
        return first;
    }

    // Only tokens whose text agrees with what is left of the healed word: they spell part of it,
    // or all of it and more.
    std::optional<llama_token> chooseHealing(const Distribution& distribution, InferenceBackendToken& token) const {
        auto compatible = [&](llama_token t) {
            const std::string& piece = state_->pieces[static_cast<size_t>(t)];
            if (piece.empty() || llama_vocab_is_eog(state_->vocab, t)) return false;
            if (piece.size() < healing_.size()) return healing_.starts_with(piece);
            return piece.starts_with(healing_) && keepsTextWellFormed(t, std::string_view(piece).substr(healing_.size()));
        };
        const auto [first, second] = bestTwo(distribution, compatible);
        if (!first) return std::nullopt;
        double mass = 0;
        double pLogP = 0;
        for (llama_token t = 0; t < distribution.size; ++t) {
            if (!state_->choosable[static_cast<size_t>(t)] || !compatible(t)) continue;
            const double p = distribution.probability(t);
            mass += p;
            if (p > 0) pLogP += p * std::log(p);
        }
        describe(distribution, *first, second, token);
        token.constrainedByTokenHealing = true;
        token.healingCompatibleProbabilityMass = static_cast<float>(mass);
        if (mass > 0) {
            token.candidateProbability = static_cast<float>(distribution.probability(*first) / mass);
            token.candidateEntropyNats = static_cast<float>(std::log(mass) - pLogP / mass);
        }
        // The margin stays the raw vocabulary's: the best token overall against the runner-up.
        const auto [best, runnerUp] = bestTwo(distribution, [](llama_token) { return true; });
        token.top1ToTop2LogitMargin.reset();
        if (best && runnerUp) token.top1ToTop2LogitMargin = distribution.logits[*best] - distribution.logits[*runnerUp];
        return first;
    }

    std::shared_ptr<LlamaCppInferenceBackend::State> state_;
    std::string scope_;
    std::string owner_;
    std::optional<std::string> failure_;
    bool entered_ = false;
    uint64_t epoch_ = 0;
    // How many prompt tokens the scope held when this run entered it.
    size_t base_ = 0;
    std::vector<llama_token> pending_;
    // The last chosen token: evaluated when the run goes on.
    std::optional<llama_token> chosen_;
    // What the next tokens must spell before the continuation's own text begins.
    std::string healing_;
    // The stop this run is held to (a chat turn's, or the others'): the bars of a free token and
    // of one that agrees with the typed text.
    double freeBar_ = 0;
    double healedBar_ = 0;
    double maximumEntropy_ = std::numeric_limits<double>::infinity();
    double minimumMargin_ = 0;
    // Chosen bytes that end inside a character.
    std::string undecoded_;
    // Holds back a word until it ends (absent when the options show every token as it comes),
    // and the end of the run once what it holds is shown.
    std::optional<model::WholeWordRelease> release_;
    std::optional<InferenceBackendStep> ended_;
    // Set by a step that ended the run: the last word shown ended there (the model ended the
    // text, or the token refused began with white space or punctuation).
    bool wordEndedAtStop_ = false;
};

}  // namespace

std::shared_ptr<LlamaCppInferenceBackend> LlamaCppInferenceBackend::make(ModelCacheConfiguration configuration, Options options) {
    auto state = std::make_shared<State>();
    state->options = options;
    state->options.stop = configuration.generationStop;
    state->configuration = std::move(configuration);
    return std::make_shared<LlamaCppInferenceBackend>(Private{}, std::move(state));
}

std::shared_ptr<LlamaCppInferenceBackend> LlamaCppInferenceBackend::makeForFile(std::string modelPath, Options options) {
    auto state = std::make_shared<State>();
    state->modelPath = std::move(modelPath);
    state->options = options;
    return std::make_shared<LlamaCppInferenceBackend>(Private{}, std::move(state));
}

LlamaCppInferenceBackend::LlamaCppInferenceBackend(Private, std::shared_ptr<State> state) : state_(std::move(state)) {}

LlamaCppInferenceBackend::~LlamaCppInferenceBackend() { state_->close(); }

InferenceBackendLoadResult LlamaCppInferenceBackend::load() {
    if (state_->loaded()) return InferenceBackendLoadResult{.failureDescription = "The model is already loaded"};
    ModelReleaseDescriptor descriptor;
    std::string path = state_->modelPath;
    if (state_->configuration) {
        std::string error;
        auto manifest = ModelReleaseManifest::decode(state_->configuration->manifestJSON, &error);
        if (!manifest) return InferenceBackendLoadResult{.failureDescription = "The model release is invalid: " + error};
        if (manifest->kind() != ModelReleaseKind::gguf) {
            return InferenceBackendLoadResult{.failureDescription = "The model release " + manifest->name() + " is not a GGUF model"};
        }
        ModelReleaseStore store(state_->configuration->modelsDirectory, *manifest);
        if (auto failure = store.failureForLoading()) return InferenceBackendLoadResult{.failureDescription = *failure};
        path = store.pathOf(manifest->files().front());
        descriptor = store.descriptor();
        // The runtime ends the process on damage its loader does not refuse: the file is tried
        // in a process of its own first, once for its digest.
        const model::GgufModelProofVerdict proof = model::proveGgufModel(
            path, manifest->files().front().sha256, model::ggufProofDirectory(state_->configuration->modelsDirectory));
        if (!proof.proven) {
            return InferenceBackendLoadResult{.failureDescription = "The model file " + std::filesystem::path(path).filename().string() +
                                                                    " cannot be loaded: " + proof.reason};
        }
    } else {
        const std::filesystem::path file(path);
        descriptor = ModelReleaseDescriptor{.name = file.stem().string(),
                                            .version = "file",
                                            .cacheNamespace = file.parent_path().string(),
                                            .identity = "file:" + path};
    }
    if (auto failure = state_->open(path)) {
        state_->close();
        return InferenceBackendLoadResult{.failureDescription = failure};
    }
    return InferenceBackendLoadResult{.descriptor = descriptor};
}

void LlamaCppInferenceBackend::unload() { state_->close(); }

std::unique_ptr<InferenceBackendGeneration> LlamaCppInferenceBackend::beginGeneration(const InferenceExecutionRequest& request) {
    return std::make_unique<LlamaCppGeneration>(state_, request);
}

void LlamaCppInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    auto scope = state_->executions.preserve(cancellationID.value);
    if (!scope) return;
    auto found = state_->scopes.find(*scope);
    if (found != state_->scopes.end() && found->second.provisional && found->second.provisional->owner == cancellationID.value) {
        found->second.provisional.reset();
    }
}

void LlamaCppInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    if (!cancellationID) {
        state_->dropAll();
        return;
    }
    if (auto scope = state_->executions.invalidate(cancellationID->value)) state_->drop(*scope);
}

void LlamaCppInferenceBackend::prewarm() {
    if (!state_->loaded()) return;
    const std::vector<llama_token> start = state_->tokenize("");
    if (start.empty()) return;
    // Every prompt begins with the start token: the most recent scope that holds nothing gets
    // it, so its next run reuses it; otherwise a scratch sequence is evaluated and cleared, which
    // still brings the weights back into memory.
    auto recent = std::max_element(state_->scopes.begin(), state_->scopes.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    if (recent != state_->scopes.end() && recent->second.tokens.empty()) {
        state_->decode(recent->first, recent->second, start, false);
        return;
    }
    State::Scope scratch{.sequence = state_->scratchSequence};
    state_->decode("", scratch, start, false);
    llama_memory_seq_rm(llama_get_memory(state_->context), state_->scratchSequence, -1, -1);
}

bool LlamaCppInferenceBackend::workWhileIdle() { return state_->widenWhileIdle(); }

uint64_t LlamaCppInferenceBackend::evaluatedTokenCount() const { return state_->evaluated.load(); }

std::vector<int32_t> LlamaCppInferenceBackend::tokenize(std::string_view text) const {
    const std::vector<llama_token> tokens = state_->tokenize(text);
    return std::vector<int32_t>(tokens.begin(), tokens.end());
}

std::string LlamaCppInferenceBackend::tokenText(int32_t token) const {
    if (token < 0 || token >= state_->vocabularySize || !state_->loaded()) return {};
    return state_->pieces[static_cast<size_t>(token)];
}

}  // namespace corvaline
