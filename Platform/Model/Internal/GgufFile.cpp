#include "Platform/Model/Internal/GgufFile.h"

#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace corvaline::model {

namespace {

thread_local std::string threadErrors;

void logCallback(ggml_log_level level, const char* text, void*) { recordLlamaCppLog(static_cast<int>(level), text); }

// An assertion of the runtime that the checks below did not foresee still ends the process (its
// state is not known after it), but it says so in one line instead of attaching a debugger and
// printing its backtrace.
void reportAbort(const char* message) {
    std::fprintf(stderr, "corvaline: the model runtime stopped the process: %s\n", message ? message : "(no reason given)");
    std::fflush(stderr);
}

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// The runtime's own bounds: past them its loader stops the process instead of refusing the file.
constexpr int64_t maximumLayers = 512;
constexpr int64_t maximumExperts = 512;

bool isInteger(gguf_type type) {
    switch (type) {
        case GGUF_TYPE_UINT8:
        case GGUF_TYPE_INT8:
        case GGUF_TYPE_UINT16:
        case GGUF_TYPE_INT16:
        case GGUF_TYPE_UINT32:
        case GGUF_TYPE_INT32:
        case GGUF_TYPE_UINT64:
        case GGUF_TYPE_INT64: return true;
        default: return false;
    }
}

int64_t integerAt(const void* data, gguf_type type, size_t index) {
    auto at = [&]<class T>(T) {
        T value;
        std::memcpy(&value, static_cast<const char*>(data) + index * sizeof(T), sizeof(T));
        // Unsigned 64-bit values past the signed range stay out of every bound below.
        if constexpr (std::is_same_v<T, uint64_t>) {
            return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
        } else {
            return static_cast<int64_t>(value);
        }
    };
    switch (type) {
        case GGUF_TYPE_UINT8: return at(uint8_t{});
        case GGUF_TYPE_INT8: return at(int8_t{});
        case GGUF_TYPE_UINT16: return at(uint16_t{});
        case GGUF_TYPE_INT16: return at(int16_t{});
        case GGUF_TYPE_UINT32: return at(uint32_t{});
        case GGUF_TYPE_INT32: return at(int32_t{});
        case GGUF_TYPE_UINT64: return at(uint64_t{});
        case GGUF_TYPE_INT64: return at(int64_t{});
        default: return 0;
    }
}

// A hyperparameter that is one number, or one number per layer. Empty when the file has no such
// key; `valid` false when it has one that is not made of integers.
struct Numbers {
    std::vector<int64_t> values;
    bool valid = true;
    bool present() const { return !values.empty(); }
    int64_t layer(size_t index) const { return values.size() == 1 ? values.front() : values.at(index); }
};

Numbers numbersOf(const gguf_context* context, const std::string& key) {
    Numbers numbers;
    const int64_t id = gguf_find_key(context, key.c_str());
    if (id < 0) return numbers;
    const gguf_type type = gguf_get_kv_type(context, id);
    if (type == GGUF_TYPE_ARRAY) {
        const gguf_type element = gguf_get_arr_type(context, id);
        const size_t count = gguf_get_arr_n(context, id);
        numbers.valid = isInteger(element) && count > 0;
        if (!numbers.valid) return numbers;
        const void* data = gguf_get_arr_data(context, id);
        for (size_t i = 0; i < count; ++i) numbers.values.push_back(integerAt(data, element, i));
        return numbers;
    }
    numbers.valid = isInteger(type);
    if (numbers.valid) numbers.values.push_back(integerAt(gguf_get_val_data(context, id), type, 0));
    return numbers;
}

// What the runtime's loader asserts on rather than refuses: the layer count, the experts, the
// attention heads and the vocabulary's shape. Checked here so that such a file is refused with a
// reason and the process lives on.
bool checkShape(const gguf_context* context, const std::string& architecture, std::string* error) {
    if (architecture.empty()) return fail(error, "it names no architecture");
    const std::string prefix = architecture + ".";
    const Numbers layers = numbersOf(context, prefix + "block_count");
    if (!layers.valid || layers.values.size() > 1) return fail(error, "its layer count is not a number");
    if (!layers.present()) return fail(error, "it names no layer count");
    const int64_t layerCount = layers.values.front();
    if (layerCount < 1 || layerCount > maximumLayers) {
        return fail(error, "it names " + std::to_string(layerCount) + " layers (1 to " + std::to_string(maximumLayers) +
                               " can be loaded)");
    }

    const Numbers experts = numbersOf(context, prefix + "expert_count");
    const Numbers expertsUsed = numbersOf(context, prefix + "expert_used_count");
    if (!experts.valid || !expertsUsed.valid || experts.values.size() > 1 || expertsUsed.values.size() > 1) {
        return fail(error, "its expert counts are not numbers");
    }
    const int64_t expertCount = experts.present() ? experts.values.front() : 0;
    const int64_t usedCount = expertsUsed.present() ? expertsUsed.values.front() : 0;
    if (expertCount < 0 || expertCount > maximumExperts || usedCount < 0 || usedCount > expertCount ||
        (expertCount > 0) != (usedCount > 0)) {
        return fail(error, "its expert counts are invalid (" + std::to_string(usedCount) + " used of " +
                               std::to_string(expertCount) + ")");
    }

    const Numbers heads = numbersOf(context, prefix + "attention.head_count");
    const Numbers kvHeads = numbersOf(context, prefix + "attention.head_count_kv");
    for (const Numbers* numbers : {&heads, &kvHeads}) {
        if (!numbers->valid || (numbers->values.size() > 1 && static_cast<int64_t>(numbers->values.size()) != layerCount)) {
            return fail(error, "its attention head counts are invalid");
        }
    }
    for (size_t layer = 0; heads.present() && layer < static_cast<size_t>(layerCount); ++layer) {
        const int64_t queries = heads.layer(layer);
        const int64_t keys = kvHeads.present() ? kvHeads.layer(layer) : queries;
        // A layer without attention (a recurrent one) has neither.
        if (queries < 0 || keys < 0 || (queries == 0 && keys != 0) || (queries > 0 && (keys == 0 || keys > queries || queries % keys != 0))) {
            return fail(error, "its attention head counts are invalid (" + std::to_string(queries) + " heads, " +
                                   std::to_string(keys) + " key heads in layer " + std::to_string(layer) + ")");
        }
    }

    const int64_t model = gguf_find_key(context, "tokenizer.ggml.model");
    if (model < 0 || gguf_get_kv_type(context, model) != GGUF_TYPE_STRING) return fail(error, "it names no tokenizer");
    const std::string tokenizer = gguf_get_val_str(context, model);
    // Sentencepiece and byte-level BPE: the tokenizers of the text models that complete writing.
    if (tokenizer != "llama" && tokenizer != "gpt2") return fail(error, "its tokenizer \"" + tokenizer + "\" is not supported");

    const int64_t tokens = gguf_find_key(context, "tokenizer.ggml.tokens");
    if (tokens < 0 || gguf_get_kv_type(context, tokens) != GGUF_TYPE_ARRAY ||
        gguf_get_arr_type(context, tokens) != GGUF_TYPE_STRING || gguf_get_arr_n(context, tokens) == 0) {
        return fail(error, "its vocabulary is missing");
    }
    const size_t tokenCount = gguf_get_arr_n(context, tokens);
    if (tokenCount > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return fail(error, "its vocabulary is too large");
    for (const auto& [key, type] : {std::pair{"tokenizer.ggml.scores", GGUF_TYPE_FLOAT32},
                                    std::pair{"tokenizer.ggml.token_type", GGUF_TYPE_INT32}}) {
        const int64_t id = gguf_find_key(context, key);
        if (id < 0) continue;
        if (gguf_get_kv_type(context, id) != GGUF_TYPE_ARRAY || gguf_get_arr_type(context, id) != type ||
            gguf_get_arr_n(context, id) < tokenCount) {
            return fail(error, std::string("its vocabulary's ") + key + " do not match its tokens");
        }
    }
    const int64_t merges = gguf_find_key(context, "tokenizer.ggml.merges");
    if (merges >= 0 && (gguf_get_kv_type(context, merges) != GGUF_TYPE_ARRAY || gguf_get_arr_type(context, merges) != GGUF_TYPE_STRING)) {
        return fail(error, "its vocabulary's merges are not text");
    }
    // Tokens are read as C strings, and an empty one stands in under a name of its own.
    std::unordered_set<std::string> seen;
    seen.reserve(tokenCount);
    for (size_t i = 0; i < tokenCount; ++i) {
        std::string token = gguf_get_arr_str(context, tokens, i);
        if (token.empty()) token = "[EMPTY_" + std::to_string(i) + "]";
        if (!seen.insert(token).second) return fail(error, "its vocabulary repeats the token at " + std::to_string(i));
    }
    return true;
}

}  // namespace

void recordLlamaCppLog(int level, const char* text) {
    static thread_local bool continuingError = false;
    if (text == nullptr) return;
    if (level == GGML_LOG_LEVEL_ERROR || (level == GGML_LOG_LEVEL_CONT && continuingError)) {
        continuingError = true;
        // Bounded: a runaway log never grows without end.
        if (threadErrors.size() < 4096) threadErrors += text;
        return;
    }
    if (level != GGML_LOG_LEVEL_CONT) continuingError = false;
}

void installLlamaCppLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        ggml_log_set(logCallback, nullptr);
        ggml_set_abort_callback(reportAbort);
    });
}

std::string takeLlamaCppErrors() {
    std::string errors = std::move(threadErrors);
    threadErrors.clear();
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    return errors;
}

std::optional<GgufFacts> inspectGguf(std::span<const std::byte> bytes, std::string* error) {
    installLlamaCppLog();
    if (bytes.size() < 4 || std::memcmp(bytes.data(), GGUF_MAGIC, 4) != 0) {
        fail(error, "it is not a GGUF model file");
        return std::nullopt;
    }
    takeLlamaCppErrors();
    const gguf_init_params params{.no_alloc = true, .ctx = nullptr};
    std::unique_ptr<gguf_context, decltype(&gguf_free)> context(gguf_init_from_buffer(bytes.data(), bytes.size(), params),
                                                                gguf_free);
    if (!context) {
        const std::string detail = takeLlamaCppErrors();
        fail(error, "its GGUF header is damaged or incomplete" + (detail.empty() ? std::string() : " (" + detail + ")"));
        return std::nullopt;
    }
    GgufFacts facts;
    const int64_t architecture = gguf_find_key(context.get(), "general.architecture");
    if (architecture >= 0 && gguf_get_kv_type(context.get(), architecture) == GGUF_TYPE_STRING) {
        facts.architecture = gguf_get_val_str(context.get(), architecture);
    }
    facts.tensorCount = gguf_get_n_tensors(context.get());
    if (facts.tensorCount <= 0) {
        fail(error, "it holds no tensors");
        return std::nullopt;
    }
    facts.dataOffset = gguf_get_data_offset(context.get());
    facts.dataEnd = facts.dataOffset;
    const uint64_t fileSize = bytes.size();
    for (int64_t tensor = 0; tensor < facts.tensorCount; ++tensor) {
        const uint64_t offset = gguf_get_tensor_offset(context.get(), tensor);
        const uint64_t size = gguf_get_tensor_size(context.get(), tensor);
        const uint64_t limit = std::numeric_limits<uint64_t>::max();
        if (offset > limit - facts.dataOffset || size > limit - facts.dataOffset - offset) {
            fail(error, "its tensor table is damaged");
            return std::nullopt;
        }
        facts.dataEnd = std::max(facts.dataEnd, facts.dataOffset + offset + size);
    }
    if (facts.dataEnd > fileSize) {
        fail(error, "it is truncated: its tensors need " + std::to_string(facts.dataEnd) + " bytes, the file has " +
                        std::to_string(fileSize));
        return std::nullopt;
    }
    if (!checkShape(context.get(), facts.architecture, error)) return std::nullopt;
    return facts;
}

}  // namespace corvaline::model
