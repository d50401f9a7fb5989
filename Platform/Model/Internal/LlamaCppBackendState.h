#pragma once

// What one LlamaCppInferenceBackend holds on the engine's worker: the model and its context, the
// vocabulary's texts, and the cache scopes with the tokens each sequence holds. The backend and
// its runs read and change it there only, one operation at a time.

#include <llama.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Model/Internal/ExecutionRecords.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"

namespace corvaline {

namespace model {

// Whether `bytes` are well-formed UTF-8 up to a last character that may still be coming; sets
// `complete` to the length of the whole characters.
bool isUtf8Prefix(std::string_view bytes, size_t* complete = nullptr);

}  // namespace model

struct LlamaCppInferenceBackend::State {
    struct Scope {
        llama_seq_id sequence = 0;
        // What the sequence holds, position by position.
        std::vector<llama_token> tokens{};
        uint64_t lastUse = 0;
        // Moves whenever a run enters the scope: a run that entered under another value no
        // longer owns it.
        uint64_t epoch = 0;
        // A cancelled run that nobody asked to keep: at the next use the tokens go back to `length`.
        struct Provisional {
            std::string owner;
            size_t length = 0;
        };
        std::optional<Provisional> provisional{};
        // Set while the scope runs a shortened prompt: how many of the prompt's tokens after the
        // start token it leaves out (the whole prompt is evaluated aside, `Widening`).
        size_t shift = 0;
    };

    // The whole prompt of a scope that runs a shortened one, evaluated in its own sequence a
    // batch at a time while the engine is idle; the scope takes the sequence once it holds all
    // but a first run's worth of a prompt.
    struct Widening {
        std::string scope{};
        Scope held{};
        // The scope's latest whole prompt.
        std::vector<llama_token> target{};
    };

    std::optional<ModelCacheConfiguration> configuration;
    std::string modelPath;
    Options options;

    llama_model* model = nullptr;
    llama_context* context = nullptr;
    const llama_vocab* vocab = nullptr;
    int32_t vocabularySize = 0;
    // Each token's text as generation writes it, and whether generation may choose it at all
    // (control tokens other than the end, unknown and unused ones never carry text).
    std::vector<std::string> pieces;
    std::vector<bool> choosable;
    // Whether a token's text could begin well-formed UTF-8 (a byte token may hold half a character).
    std::vector<bool> startsCleanly;
    uint32_t promptTokenLimit = 0;
    llama_seq_id scratchSequence = 0;
    llama_seq_id wideSequence = 0;

    std::map<std::string, Scope> scopes;
    std::vector<bool> sequenceTaken;
    model::ExecutionRecords executions;
    uint64_t useCounter = 0;
    uint64_t epochCounter = 0;
    std::atomic<uint64_t> evaluated{0};
    std::optional<Widening> widening;

    bool loaded() const { return context != nullptr; }

    std::optional<std::string> open(const std::string& path);
    void close() {
        if (context) llama_free(context);
        if (model) llama_model_free(model);
        context = nullptr;
        model = nullptr;
        vocab = nullptr;
        pieces.clear();
        choosable.clear();
        startsCleanly.clear();
        scopes.clear();
        sequenceTaken.clear();
        widening.reset();
    }

    std::vector<llama_token> tokenize(std::string_view text) const {
        if (!vocab || text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) return {};
        const auto length = static_cast<int32_t>(text.size());
        std::vector<llama_token> tokens(text.size() + 2);
        // A text the vocabulary cannot spell makes the runtime throw: it gives no tokens.
        try {
            int32_t count = llama_tokenize(vocab, text.data(), length, tokens.data(), static_cast<int32_t>(tokens.size()), true, false);
            if (count < 0) {
                if (count == std::numeric_limits<int32_t>::min()) return {};
                tokens.resize(static_cast<size_t>(-count));
                count = llama_tokenize(vocab, text.data(), length, tokens.data(), static_cast<int32_t>(tokens.size()), true, false);
                if (count < 0) return {};
            }
            tokens.resize(static_cast<size_t>(count));
        } catch (const std::exception&) {
            return {};
        }
        return tokens;
    }

    Scope* scopeOwnedBy(const std::string& name, uint64_t epoch) {
        auto found = scopes.find(name);
        return found != scopes.end() && found->second.epoch == epoch ? &found->second : nullptr;
    }

    void drop(const std::string& name) {
        auto found = scopes.find(name);
        if (found == scopes.end()) return;
        if (context) llama_memory_seq_rm(llama_get_memory(context), found->second.sequence, -1, -1);
        sequenceTaken[static_cast<size_t>(found->second.sequence)] = false;
        scopes.erase(found);
        if (widening && widening->scope == name) stopWidening();
    }

    void dropAll() {
        if (context) llama_memory_clear(llama_get_memory(context), true);
        scopes.clear();
        std::fill(sequenceTaken.begin(), sequenceTaken.end(), false);
        widening.reset();
    }

    // The least recently used scope other than `keep`.
    bool evictOne(const std::string& keep) {
        auto oldest = scopes.end();
        for (auto it = scopes.begin(); it != scopes.end(); ++it) {
            if (it->first == keep) continue;
            if (oldest == scopes.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        if (oldest == scopes.end()) return false;
        drop(oldest->first);
        return true;
    }

    void truncate(Scope& scope, size_t length) {
        if (length >= scope.tokens.size()) return;
        if (!llama_memory_seq_rm(llama_get_memory(context), scope.sequence, static_cast<llama_pos>(length), -1)) {
            llama_memory_seq_rm(llama_get_memory(context), scope.sequence, -1, -1);
            length = 0;
        }
        scope.tokens.resize(length);
    }

    // The scope a run with `prompt` enters, trimmed to the longest prefix it shares with the
    // prompt (at least one token is left to evaluate, for the logits). Returns its epoch and how
    // many of the prompt's tokens it already holds.
    std::pair<uint64_t, size_t> enter(const std::string& name, const std::string& owner, std::vector<llama_token>& prompt) {
        executions.remember(owner, name);
        auto found = scopes.find(name);
        if (found == scopes.end()) {
            auto free = std::find(sequenceTaken.begin(), sequenceTaken.end(), false);
            if (free == sequenceTaken.end()) {
                evictOne(name);
                free = std::find(sequenceTaken.begin(), sequenceTaken.end(), false);
            }
            *free = true;
            found = scopes.emplace(name, Scope{.sequence = static_cast<llama_seq_id>(free - sequenceTaken.begin())}).first;
        }
        Scope& scope = found->second;
        scope.lastUse = ++useCounter;
        scope.epoch = ++epochCounter;
        if (scope.provisional) {
            truncate(scope, scope.provisional->length);
            scope.provisional.reset();
        }
        fit(name, scope, prompt);
        size_t common = 0;
        while (common < scope.tokens.size() && common < prompt.size() && scope.tokens[common] == prompt[common]) ++common;
        if (common == prompt.size() && common > 0) --common;
        truncate(scope, common);
        return {scope.epoch, scope.tokens.size()};
    }

    // Evaluates `tokens` after what the scope holds; the logits of the last one are kept when
    // asked. A full cache gives up the least recently used other scope and tries again.
    bool decode(const std::string& name, Scope& scope, std::span<const llama_token> tokens, bool wantLogits) {
        if (tokens.empty()) return true;
        llama_batch batch = llama_batch_init(static_cast<int32_t>(tokens.size()), 0, 1);
        batch.n_tokens = static_cast<int32_t>(tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            batch.token[i] = tokens[i];
            batch.pos[i] = static_cast<llama_pos>(scope.tokens.size() + i);
            batch.n_seq_id[i] = 1;
            batch.seq_id[i][0] = scope.sequence;
            batch.logits[i] = wantLogits && i + 1 == tokens.size() ? 1 : 0;
        }
        int32_t result = llama_decode(context, batch);
        while (result == 1 && evictOne(name)) result = llama_decode(context, batch);
        llama_batch_free(batch);
        if (result != 0) {
            // What a failed evaluation left in the sequence is not known: the scope starts over.
            llama_memory_seq_rm(llama_get_memory(context), scope.sequence, -1, -1);
            scope.tokens.clear();
            return false;
        }
        scope.tokens.insert(scope.tokens.end(), tokens.begin(), tokens.end());
        evaluated.fetch_add(tokens.size());
        return true;
    }

    // What a run of `prompt` evaluates in `scope`: the whole prompt when what the scope holds, or
    // what was evaluated aside for it, leaves at most `Options::firstPromptTokens` to evaluate;
    // otherwise the start token and the prompt's end, and the whole prompt is evaluated aside.
    void fit(const std::string& name, Scope& scope, std::vector<llama_token>& prompt);
    // One batch of the whole prompt evaluated aside; whether more is left.
    bool widenWhileIdle();
    void stopWidening() {
        if (context) llama_memory_seq_rm(llama_get_memory(context), wideSequence, -1, -1);
        widening.reset();
    }

    void finished(const std::string& name, const std::string& owner, uint64_t epoch, size_t base,
                  InferenceExecutionStatus status) {
        const auto disposition = executions.finished(owner, status);
        Scope* scope = scopeOwnedBy(name, epoch);
        if (!scope) return;
        switch (disposition) {
            case model::ExecutionRecords::Disposition::keep: break;
            case model::ExecutionRecords::Disposition::provisional:
                scope->provisional = Scope::Provisional{.owner = owner, .length = base};
                break;
            case model::ExecutionRecords::Disposition::dropScope: drop(name); break;
        }
    }
};

}  // namespace corvaline
