#include "Platform/Model/Internal/GgufFile.h"

#include <ggml.h>
#include <gguf.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace corvaline::model {

namespace {

thread_local std::string threadErrors;

void logCallback(ggml_log_level level, const char* text, void*) { recordLlamaCppLog(static_cast<int>(level), text); }

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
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
    std::call_once(once, [] { ggml_log_set(logCallback, nullptr); });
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
    return facts;
}

}  // namespace corvaline::model
