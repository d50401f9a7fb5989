#pragma once

// Turns the files a model hub publishes for a causal language model (config.json, tokenizer.json,
// tokenizer_config.json and its *.safetensors weights) into the GGUF file the runtime loads. Every
// field of those files is checked before it is used: they come from outside. The result is
// written under a temporary name beside `outputPath` and renamed into place only when whole.
//
// Blocking and CPU-heavy (a few seconds for a model of a few hundred megabytes): call it off the
// main thread.
//
//     if (auto reason = convertHubModelToGguf(downloadDirectory, cachePath)) log(*reason);

#include <optional>
#include <string>

namespace corvaline {

// Q8_0 for the runtime; F16 and F32 keep more of the weights (F32: all of them, for checks).
enum class HubModelQuantization { q8_0,
                                  f16,
                                  f32 };

// The reason on failure, nothing on success.
std::optional<std::string> convertHubModelToGguf(const std::string& sourceDirectory, const std::string& outputPath,
                                                 HubModelQuantization quantization = HubModelQuantization::q8_0);

}  // namespace corvaline
