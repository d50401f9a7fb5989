#pragma once

// What a GGUF model file says of itself before anything maps its weights: the header read by
// llama.cpp's own GGUF reader (without the tensor data), every tensor's data checked to lie
// inside the file, then what the runtime's loader would assert on instead of refusing (layer and
// expert counts, attention heads, the tokenizer and the vocabulary's shape). A file that fails
// here is never handed to the runtime.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvaline::model {

struct GgufFacts {
    // general.architecture ("llama", "qwen2", ...); empty when the file names none.
    std::string architecture;
    int64_t tensorCount = 0;
    // Where the tensor data begins and where the last tensor ends.
    uint64_t dataOffset = 0;
    uint64_t dataEnd = 0;
};

// Absent when `bytes` are not a whole GGUF model; `error` then says why, in words a person can act on.
std::optional<GgufFacts> inspectGguf(std::span<const std::byte> bytes, std::string* error = nullptr);

// llama.cpp reports through one process-wide log: it is kept quiet, and the last error it wrote
// on the calling thread is kept for the load that caused it. An assertion that stops the process
// is reported in one line on standard error. Idempotent.
void installLlamaCppLog();
// The error lines llama.cpp wrote on this thread since the last call; empties them.
std::string takeLlamaCppErrors();
// One line of llama.cpp's log (its level as ggml numbers it): for the runtime's own log hook.
void recordLlamaCppLog(int level, const char* text);

}  // namespace corvaline::model
