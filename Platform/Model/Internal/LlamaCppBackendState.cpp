#include "Platform/Model/Internal/LlamaCppBackendState.h"

#include <dlfcn.h>
#include <sched.h>
#include <ggml-backend.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Platform/Core/UnicodeText.h"
#include "Platform/Model/Internal/GgufFile.h"
#include "Platform/Model/Internal/MappedFile.h"

namespace corvaline {

namespace {

// The processors this process may run on: a process confined to fewer than the machine has
// (a CPU set, taskset) would otherwise start threads that only wait for one another.
int32_t usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    return static_cast<int32_t>(std::thread::hardware_concurrency());
}

// The runtime is process-wide: its CPU backend is loaded once, from the directory the library
// itself was loaded from (one variant per processor family lies there).
void initialiseRuntime() {
    static std::once_flag once;
    std::call_once(once, [] {
        model::installLlamaCppLog();
        llama_log_set([](ggml_log_level level, const char* text, void*) { model::recordLlamaCppLog(level, text); },
                      nullptr);
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&llama_backend_init), &info) != 0 && info.dli_fname != nullptr) {
            const std::string directory = std::filesystem::path(info.dli_fname).parent_path().string();
            ggml_backend_load_all_from_path(directory.c_str());
        }
        if (ggml_backend_dev_count() == 0) ggml_backend_load_all();
        llama_backend_init();
    });
}

}  // namespace

namespace model {

bool isUtf8Prefix(std::string_view bytes, size_t* complete) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const text::DecodedScalar decoded = text::decodeScalar(bytes, offset);
        if (decoded.valid) {
            offset += decoded.length;
            continue;
        }
        // A sequence cut short by the end is a prefix when some continuation completes it.
        const std::string_view tail = bytes.substr(offset);
        if (tail.size() > 3) return false;
        bool viable = false;
        for (const char second : {'\x80', '\x90', '\xA0'}) {
            const std::string completed = std::string(tail) + second + "\x80\x80";
            const text::DecodedScalar attempt = text::decodeScalar(completed, 0);
            viable = viable || (attempt.valid && attempt.length > tail.size());
        }
        if (!viable) return false;
        break;
    }
    if (complete) *complete = offset;
    return true;
}

}  // namespace model

std::optional<std::string> LlamaCppInferenceBackend::State::open(const std::string& path) {
    initialiseRuntime();
    const std::string shown = std::filesystem::path(path).filename().string();
    {
        // The header and the tensors' bounds first, from a mapping that ends here: llama.cpp
        // maps the file again for the weights.
        std::string error;
        auto mapped = model::MappedFile::open(path, &error);
        if (!mapped) return "The model file " + shown + " could not be read: " + error;
        if (!model::inspectGguf(mapped->bytes(), &error)) return "The model file " + shown + " cannot be loaded: " + error;
    }
    model::takeLlamaCppErrors();
    llama_model_params modelParameters = llama_model_default_params();
    modelParameters.n_gpu_layers = 0;
    modelParameters.load_mode = LLAMA_LOAD_MODE_MMAP;
    model = llama_model_load_from_file(path.c_str(), modelParameters);
    if (!model) {
        const std::string detail = model::takeLlamaCppErrors();
        return "The model file " + shown + " cannot be loaded" + (detail.empty() ? std::string() : ": " + detail);
    }
    const int32_t threads = options.threads > 0 ? options.threads : std::clamp(usableProcessorCount(), 1, 4);
    llama_context_params contextParameters = llama_context_default_params();
    contextParameters.n_ctx = std::max<uint32_t>(options.contextTokens, 64);
    contextParameters.n_batch = std::max<uint32_t>(options.batchTokens, 1);
    contextParameters.n_ubatch = contextParameters.n_batch;
    // The scopes', a scratch sequence and the one a whole prompt is evaluated in aside.
    contextParameters.n_seq_max = std::max<uint32_t>(options.maximumScopes, 1) + 2;
    contextParameters.n_threads = threads;
    contextParameters.n_threads_batch = threads;
    contextParameters.kv_unified = true;
    contextParameters.no_perf = true;
    context = llama_init_from_model(model, contextParameters);
    if (!context) {
        const std::string detail = model::takeLlamaCppErrors();
        llama_model_free(model);
        model = nullptr;
        return "The model " + shown + " could not be started" + (detail.empty() ? std::string() : ": " + detail);
    }
    vocab = llama_model_get_vocab(model);
    vocabularySize = llama_vocab_n_tokens(vocab);
    pieces.assign(static_cast<size_t>(vocabularySize), std::string());
    choosable.assign(static_cast<size_t>(vocabularySize), false);
    startsCleanly.assign(static_cast<size_t>(vocabularySize), false);
    std::vector<char> buffer(256);
    // The runtime throws where a token's text cannot be spelt (a byte-level token outside its
    // byte table): such a vocabulary is refused like any other damage.
    try {
        for (llama_token token = 0; token < vocabularySize; ++token) {
            int32_t length = llama_token_to_piece(vocab, token, buffer.data(), static_cast<int32_t>(buffer.size()), 0, false);
            if (length < 0) {
                buffer.resize(static_cast<size_t>(-length));
                length = llama_token_to_piece(vocab, token, buffer.data(), static_cast<int32_t>(buffer.size()), 0, false);
            }
            if (length > 0) pieces[static_cast<size_t>(token)].assign(buffer.data(), static_cast<size_t>(length));
            const auto attributes = llama_vocab_get_attr(vocab, token);
            const bool silent = (attributes & (LLAMA_TOKEN_ATTR_CONTROL | LLAMA_TOKEN_ATTR_UNKNOWN | LLAMA_TOKEN_ATTR_UNUSED)) != 0;
            choosable[static_cast<size_t>(token)] = llama_vocab_is_eog(vocab, token) || (!silent && length > 0);
            startsCleanly[static_cast<size_t>(token)] = model::isUtf8Prefix(pieces[static_cast<size_t>(token)]);
        }
    } catch (const std::exception& failure) {
        return "The model file " + shown + " cannot be loaded: its vocabulary cannot be read (" + failure.what() + ")";
    }
    promptTokenLimit = llama_n_ctx(context) / 2;
    scratchSequence = static_cast<llama_seq_id>(std::max<uint32_t>(options.maximumScopes, 1));
    wideSequence = scratchSequence + 1;
    sequenceTaken.assign(static_cast<size_t>(scratchSequence), false);
    return std::nullopt;
}

void LlamaCppInferenceBackend::State::fit(const std::string& name, Scope& scope, std::vector<llama_token>& prompt) {
    const size_t limit = options.firstPromptTokens;
    const size_t keep = !prompt.empty() && prompt.front() == llama_vocab_bos(vocab) ? 1 : 0;
    if (limit == 0 || prompt.size() <= limit + keep) {
        scope.shift = 0;
        if (widening && widening->scope == name) stopWidening();
        return;
    }
    // The tokens of `wanted` a sequence holding `held` still has to evaluate.
    const auto missing = [](const std::vector<llama_token>& held, const std::vector<llama_token>& wanted) {
        const auto [heldEnd, wantedEnd] = std::mismatch(held.begin(), held.end(), wanted.begin(), wanted.end());
        return static_cast<size_t>(wanted.end() - wantedEnd);
    };
    // What was evaluated aside has caught up: the scope takes its sequence.
    if (widening && widening->scope == name && missing(widening->held.tokens, prompt) <= limit) {
        llama_memory_t memory = llama_get_memory(context);
        llama_memory_seq_rm(memory, scope.sequence, -1, -1);
        llama_memory_seq_cp(memory, wideSequence, scope.sequence, -1, -1);
        scope.tokens = std::move(widening->held.tokens);
        scope.shift = 0;
        stopWidening();
        return;
    }
    if (scope.shift == 0 && missing(scope.tokens, prompt) <= limit) return;
    const auto shortened = [&prompt, keep](size_t shift) {
        std::vector<llama_token> tokens(prompt.begin(), prompt.begin() + static_cast<std::ptrdiff_t>(keep));
        tokens.insert(tokens.end(), prompt.begin() + static_cast<std::ptrdiff_t>(keep + shift), prompt.end());
        return tokens;
    };
    // The shortened prompt starts where the scope's did while that still leaves little to
    // evaluate, so a writer typing on keeps what was evaluated of it.
    size_t shift = scope.shift;
    if (shift == 0 || shift + keep + limit / 2 > prompt.size() || missing(scope.tokens, shortened(shift)) > limit) {
        shift = prompt.size() - keep - limit;
    }
    if (widening && widening->scope != name) stopWidening();
    if (!widening) widening = Widening{.scope = name, .held = Scope{.sequence = wideSequence}};
    const auto [heldEnd, promptEnd] = std::mismatch(widening->held.tokens.begin(), widening->held.tokens.end(), prompt.begin(), prompt.end());
    truncate(widening->held, static_cast<size_t>(heldEnd - widening->held.tokens.begin()));
    widening->target = prompt;
    scope.shift = shift;
    prompt = shortened(shift);
}

bool LlamaCppInferenceBackend::State::widenWhileIdle() {
    if (!loaded() || !widening) return false;
    if (!scopes.contains(widening->scope)) {
        stopWidening();
        return false;
    }
    Widening& aside = *widening;
    const size_t held = aside.held.tokens.size();
    if (held >= aside.target.size()) return false;
    const size_t count = std::min<size_t>(aside.target.size() - held, std::max<uint32_t>(options.idleBatchTokens, 1));
    if (!decode(aside.scope, aside.held, std::span(aside.target.data() + held, count), false)) {
        stopWidening();
        return false;
    }
    return widening && widening->held.tokens.size() < widening->target.size();
}

}  // namespace corvaline
