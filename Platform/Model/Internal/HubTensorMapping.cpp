#include "Platform/Model/Internal/HubTensorMapping.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

namespace corvaline::model {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Bounds past which a setting is not a model this runtime can hold (its loader's own limits, or
// sizes no small model comes near).
constexpr int64_t maximumLayers = 512;
constexpr int64_t maximumWidth = 1 << 16;
constexpr int64_t maximumVocabulary = 1 << 22;
constexpr int64_t maximumContext = 1 << 20;

// Reads config.json's settings, each checked as it is read; the first problem is kept.
class ConfigReader {
public:
    explicit ConfigReader(const nlohmann::json& config) : config_(config) {}

    int64_t count(const char* key, std::optional<int64_t> fallback, int64_t maximum) {
        const auto found = config_.find(key);
        if (found == config_.end() || found->is_null()) {
            if (!fallback) problem(std::string("config.json does not give \"") + key + "\"");
            return fallback.value_or(1);
        }
        if (!found->is_number_unsigned() || found->get<uint64_t>() == 0 || found->get<uint64_t>() > static_cast<uint64_t>(maximum)) {
            problem(std::string("config.json's \"") + key + "\" is not a count the runtime can hold");
            return 1;
        }
        return found->get<int64_t>();
    }

    float real(const char* key, std::optional<float> fallback) {
        const auto found = config_.find(key);
        if (found == config_.end() || found->is_null()) {
            if (!fallback) problem(std::string("config.json does not give \"") + key + "\"");
            return fallback.value_or(0);
        }
        if (!found->is_number() || !(found->get<double>() > 0) || found->get<double>() > 1e12) {
            problem(std::string("config.json's \"") + key + "\" is not a positive number");
            return 1;
        }
        return found->get<float>();
    }

    bool flag(const char* key, bool fallback) {
        const auto found = config_.find(key);
        if (found == config_.end() || found->is_null()) return fallback;
        if (!found->is_boolean()) {
            problem(std::string("config.json's \"") + key + "\" is not true or false");
            return fallback;
        }
        return found->get<bool>();
    }

    std::string text(const char* key) {
        const auto found = config_.find(key);
        return found != config_.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    // A setting the runtime cannot honour refuses the model.
    void require(bool holds, const std::string& message) {
        if (!holds) problem(message);
    }

    void problem(std::string message) {
        if (!problem_) problem_ = std::move(message);
    }
    const std::optional<std::string>& firstProblem() const { return problem_; }

private:
    const nlohmann::json& config_;
    std::optional<std::string> problem_;
};

// The prefix an export put before every name ("model.", "transformer." or none): the one under
// which `anchor` is found.
std::optional<std::string> prefixOf(const std::vector<std::string>& names, const std::string& anchor,
                                    std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes) {
        if (std::find(names.begin(), names.end(), prefix + anchor) != names.end()) return std::string(prefix);
    }
    return std::nullopt;
}

std::optional<HubArchitecture> planLlama(const nlohmann::json& config, const std::vector<std::string>& names, std::string* error) {
    ConfigReader read(config);
    const int64_t width = read.count("hidden_size", std::nullopt, maximumWidth);
    const int64_t feedForward = read.count("intermediate_size", std::nullopt, maximumWidth * 8);
    const int64_t layers = read.count("num_hidden_layers", std::nullopt, maximumLayers);
    const int64_t heads = read.count("num_attention_heads", std::nullopt, maximumWidth);
    const int64_t kvHeads = read.count("num_key_value_heads", heads, maximumWidth);
    const int64_t vocabulary = read.count("vocab_size", std::nullopt, maximumVocabulary);
    const int64_t context = read.count("max_position_embeddings", std::nullopt, maximumContext);
    const int64_t headDimension = read.count("head_dim", width / std::max<int64_t>(heads, 1), maximumWidth);
    const float epsilon = read.real("rms_norm_eps", std::nullopt);
    // Newer exports gather the rotary settings under "rope_parameters".
    const auto parameters = config.find("rope_parameters");
    const bool grouped = parameters != config.end() && parameters->is_object();
    ConfigReader rotary(grouped ? *parameters : config);
    const float ropeBase = rotary.real("rope_theta", 10000.0f);
    if (rotary.firstProblem()) read.problem(*rotary.firstProblem());
    const bool tied = read.flag("tie_word_embeddings", false);
    read.require(!read.flag("attention_bias", false) && !read.flag("mlp_bias", false),
                 "config.json asks for biases in the attention or feed-forward layers, which this conversion does not carry");
    read.require(read.text("hidden_act").empty() || read.text("hidden_act") == "silu",
                 "config.json's activation \"" + read.text("hidden_act") + "\" is not the llama family's");
    read.require(heads % kvHeads == 0, "config.json's attention heads are not a multiple of its key-value heads");
    read.require(headDimension % 2 == 0, "config.json's attention head width is odd");
    for (const char* key : {"rope_scaling", "rope_parameters"}) {
        const auto scaling = config.find(key);
        if (scaling == config.end() || scaling->is_null()) continue;
        const bool plain = scaling->is_object() && scaling->value("rope_type", scaling->value("type", std::string("default"))) == "default";
        read.require(plain, "config.json scales the rotary embedding, which this conversion does not carry");
    }
    if (read.firstProblem()) {
        fail(error, *read.firstProblem());
        return std::nullopt;
    }
    const std::optional<std::string> prefix = prefixOf(names, "embed_tokens.weight", {"model.", ""});
    if (!prefix) {
        fail(error, "the weights hold no token embedding (embed_tokens.weight)");
        return std::nullopt;
    }
    const std::string& p = *prefix;
    HubArchitecture plan;
    plan.name = "llama";
    plan.vocabularySize = vocabulary;
    plan.contextLength = context;
    auto u32 = [&](const char* key, int64_t value) { plan.metadata.push_back({std::string("llama.") + key, static_cast<uint32_t>(value)}); };
    u32("context_length", context);
    u32("embedding_length", width);
    u32("block_count", layers);
    u32("feed_forward_length", feedForward);
    u32("attention.head_count", heads);
    u32("attention.head_count_kv", kvHeads);
    u32("rope.dimension_count", headDimension);
    u32("vocab_size", vocabulary);
    if (headDimension * heads != width) {
        u32("attention.key_length", headDimension);
        u32("attention.value_length", headDimension);
    }
    plan.metadata.push_back({"llama.attention.layer_norm_rms_epsilon", epsilon});
    plan.metadata.push_back({"llama.rope.freq_base", ropeBase});

    using R = HubTensorPlan::Rearrangement;
    const int64_t queryWidth = heads * headDimension;
    const int64_t kvWidth = kvHeads * headDimension;
    plan.tensors.push_back({"token_embd.weight", p + "embed_tokens.weight", {vocabulary, width}});
    plan.tensors.push_back({"output_norm.weight", p + "norm.weight", {width}});
    if (tied) {
        plan.ignoredHubNames.push_back("lm_head.weight");
    } else {
        plan.tensors.push_back({"output.weight", "lm_head.weight", {vocabulary, width}});
    }
    for (int64_t layer = 0; layer < layers; ++layer) {
        const std::string hub = p + "layers." + std::to_string(layer) + ".";
        const std::string gguf = "blk." + std::to_string(layer) + ".";
        plan.tensors.push_back({gguf + "attn_norm.weight", hub + "input_layernorm.weight", {width}});
        plan.tensors.push_back({gguf + "attn_q.weight", hub + "self_attn.q_proj.weight", {queryWidth, width}, R::interleaveRotaryHalves, heads});
        plan.tensors.push_back({gguf + "attn_k.weight", hub + "self_attn.k_proj.weight", {kvWidth, width}, R::interleaveRotaryHalves, kvHeads});
        plan.tensors.push_back({gguf + "attn_v.weight", hub + "self_attn.v_proj.weight", {kvWidth, width}});
        plan.tensors.push_back({gguf + "attn_output.weight", hub + "self_attn.o_proj.weight", {width, queryWidth}});
        plan.tensors.push_back({gguf + "ffn_norm.weight", hub + "post_attention_layernorm.weight", {width}});
        plan.tensors.push_back({gguf + "ffn_gate.weight", hub + "mlp.gate_proj.weight", {feedForward, width}});
        plan.tensors.push_back({gguf + "ffn_up.weight", hub + "mlp.up_proj.weight", {feedForward, width}});
        plan.tensors.push_back({gguf + "ffn_down.weight", hub + "mlp.down_proj.weight", {width, feedForward}});
        // A rotary table some exports keep as a buffer; the runtime computes its own.
        plan.ignoredHubNames.push_back(hub + "self_attn.rotary_emb.inv_freq");
    }
    return plan;
}

std::optional<HubArchitecture> planGpt2(const nlohmann::json& config, const std::vector<std::string>& names, std::string* error) {
    ConfigReader read(config);
    const int64_t width = read.count("n_embd", std::nullopt, maximumWidth);
    const int64_t layers = read.count("n_layer", std::nullopt, maximumLayers);
    const int64_t heads = read.count("n_head", std::nullopt, maximumWidth);
    const int64_t vocabulary = read.count("vocab_size", std::nullopt, maximumVocabulary);
    const int64_t context = read.count("n_positions", std::nullopt, maximumContext);
    const int64_t feedForward = read.count("n_inner", 4 * width, maximumWidth * 8);
    const float epsilon = read.real("layer_norm_epsilon", 1e-5f);
    const std::string activation = read.text("activation_function");
    read.require(activation.empty() || activation == "gelu_new",
                 "config.json's activation \"" + activation + "\" is not the one the runtime runs gpt2 with");
    read.require(width % heads == 0, "config.json's width is not a multiple of its attention heads");
    read.require(read.flag("scale_attn_weights", true), "config.json turns off the attention's scaling");
    read.require(!read.flag("scale_attn_by_inverse_layer_idx", false), "config.json scales attention by the layer's index");
    read.require(!read.flag("add_cross_attention", false), "config.json adds cross-attention");
    if (read.firstProblem()) {
        fail(error, *read.firstProblem());
        return std::nullopt;
    }
    const std::optional<std::string> prefix = prefixOf(names, "wte.weight", {"transformer.", ""});
    if (!prefix) {
        fail(error, "the weights hold no token embedding (wte.weight)");
        return std::nullopt;
    }
    const std::string& p = *prefix;
    HubArchitecture plan;
    plan.name = "gpt2";
    plan.vocabularySize = vocabulary;
    plan.contextLength = context;
    auto u32 = [&](const char* key, int64_t value) { plan.metadata.push_back({std::string("gpt2.") + key, static_cast<uint32_t>(value)}); };
    u32("context_length", context);
    u32("embedding_length", width);
    u32("feed_forward_length", feedForward);
    u32("block_count", layers);
    u32("attention.head_count", heads);
    plan.metadata.push_back({"gpt2.attention.layer_norm_epsilon", epsilon});

    using R = HubTensorPlan::Rearrangement;
    plan.tensors.push_back({"token_embd.weight", p + "wte.weight", {vocabulary, width}});
    plan.tensors.push_back({"position_embd.weight", p + "wpe.weight", {context, width}});
    plan.tensors.push_back({"output_norm.weight", p + "ln_f.weight", {width}});
    plan.tensors.push_back({"output_norm.bias", p + "ln_f.bias", {width}});
    // The output is the embedding (gpt2 ties them); an export may still carry its copy.
    plan.ignoredHubNames.push_back("lm_head.weight");
    for (int64_t layer = 0; layer < layers; ++layer) {
        const std::string hub = p + "h." + std::to_string(layer) + ".";
        const std::string gguf = "blk." + std::to_string(layer) + ".";
        plan.tensors.push_back({gguf + "attn_norm.weight", hub + "ln_1.weight", {width}});
        plan.tensors.push_back({gguf + "attn_norm.bias", hub + "ln_1.bias", {width}});
        plan.tensors.push_back({gguf + "attn_qkv.weight", hub + "attn.c_attn.weight", {width, 3 * width}, R::transpose});
        plan.tensors.push_back({gguf + "attn_qkv.bias", hub + "attn.c_attn.bias", {3 * width}});
        plan.tensors.push_back({gguf + "attn_output.weight", hub + "attn.c_proj.weight", {width, width}, R::transpose});
        plan.tensors.push_back({gguf + "attn_output.bias", hub + "attn.c_proj.bias", {width}});
        plan.tensors.push_back({gguf + "ffn_norm.weight", hub + "ln_2.weight", {width}});
        plan.tensors.push_back({gguf + "ffn_norm.bias", hub + "ln_2.bias", {width}});
        plan.tensors.push_back({gguf + "ffn_up.weight", hub + "mlp.c_fc.weight", {width, feedForward}, R::transpose});
        plan.tensors.push_back({gguf + "ffn_up.bias", hub + "mlp.c_fc.bias", {feedForward}});
        plan.tensors.push_back({gguf + "ffn_down.weight", hub + "mlp.c_proj.weight", {feedForward, width}, R::transpose});
        plan.tensors.push_back({gguf + "ffn_down.bias", hub + "mlp.c_proj.bias", {width}});
        // The causal mask, kept by older exports as a buffer.
        plan.ignoredHubNames.push_back(hub + "attn.bias");
        plan.ignoredHubNames.push_back(hub + "attn.masked_bias");
    }
    return plan;
}

}  // namespace

std::optional<HubArchitecture> planHubArchitecture(const nlohmann::json& config, const std::vector<std::string>& hubTensorNames,
                                                   std::string* error) {
    if (!config.is_object()) {
        fail(error, "config.json is not a JSON object");
        return std::nullopt;
    }
    const std::string type = config.value("model_type", std::string());
    std::optional<HubArchitecture> plan;
    if (type == "llama") {
        plan = planLlama(config, hubTensorNames, error);
    } else if (type == "gpt2") {
        plan = planGpt2(config, hubTensorNames, error);
    } else {
        fail(error, "the model type \"" + type + "\" is not one this conversion knows (llama, gpt2)");
        return std::nullopt;
    }
    if (!plan) return std::nullopt;
    // Every tensor of the files is used or known to be unneeded: anything else is a variant of
    // the architecture the runtime would run without a part of it.
    std::set<std::string> known(plan->ignoredHubNames.begin(), plan->ignoredHubNames.end());
    for (const HubTensorPlan& tensor : plan->tensors) known.insert(tensor.hubName);
    for (const std::string& name : hubTensorNames) {
        if (!known.contains(name)) {
            fail(error, "the weights hold a tensor this conversion does not know: " + name);
            return std::nullopt;
        }
    }
    return plan;
}

}  // namespace corvaline::model
