#pragma once

// Tiny GGUF models with one key damaged each, the way the runtime's loader or its first
// evaluation asserts on instead of refusing: a process that loads one of them ends.

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Tests/Platform/Model/TinyGgufWriter.h"

namespace corvaline::testing {

struct GgufDamage {
    std::string label;
    std::function<void(gguf_context*)> edit;
    // What stops the runtime, as its report of the assertion ends.
    std::string assertion;
    TinyGgufSpec spec{.words = {"thanks", "for", "your", "help"}};
};

inline const std::vector<GgufDamage>& ggufDamages() {
    static const std::vector<GgufDamage> list = {
        {"unknown rope scaling", [](gguf_context* g) { gguf_set_val_str(g, "llama.rope.scaling.type", "spiral"); },
         "GGML_ASSERT(hparams.rope_scaling_type_train != LLAMA_ROPE_SCALING_TYPE_UNSPECIFIED) failed"},
        {"expert groups without experts", [](gguf_context* g) {
             gguf_set_val_u32(g, "llama.expert_group_count", 2);
             gguf_set_val_u32(g, "llama.expert_group_used_count", 1);
         },
         "GGML_ASSERT(hparams.n_expert_groups == 0) failed"},
        {"experts not split into their groups", [](gguf_context* g) {
             gguf_set_val_u32(g, "llama.expert_count", 4);
             gguf_set_val_u32(g, "llama.expert_used_count", 2);
             gguf_set_val_u32(g, "llama.expert_group_count", 3);
             gguf_set_val_u32(g, "llama.expert_group_used_count", 1);
         },
         "GGML_ASSERT(hparams.n_expert % hparams.n_expert_groups == 0) failed"},
        {"more prediction layers than layers", [](gguf_context* g) { gguf_set_val_u32(g, "llama.nextn_predict_layers", 5); }, "GGML_ASSERT(hparams.n_layer_nextn <= hparams.n_layer_all) failed"},
        // 60 wide over 4 heads: every check passes, and the first token stops the runtime.
        {"odd attention head size", [](gguf_context*) {}, "GGML_ASSERT(n_dims % 2 == 0) failed", {.embedding = 60, .words = {"thanks", "for", "your", "help"}}},
        {"norm epsilon not a number", [](gguf_context* g) {
             gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", std::numeric_limits<float>::quiet_NaN());
         },
         "GGML_ASSERT(eps >= 0.0f) failed"},
        {"negative norm epsilon", [](gguf_context* g) { gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", -1e-5f); }, "GGML_ASSERT(eps >= 0.0f) failed"},
    };
    return list;
}

inline std::filesystem::path writeDamagedGguf(const std::filesystem::path& path, const GgufDamage& damage) {
    writeTinyGguf(path, damage.spec);
    editGgufMetadata(path, damage.edit);
    return path;
}

}  // namespace corvaline::testing
