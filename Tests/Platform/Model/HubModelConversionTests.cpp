#include "Platform/Model/Internal/HubModelConversion.h"
#include "Platform/Model/Internal/SafetensorsFile.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"

#include "Platform/Core/JSONText.h"
#include "Tests/Main/FixturesDirectory.h"
#include "Tests/Platform/Model/ModelTestSupport.h"

#include <gtest/gtest.h>
#include <llama.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// The tiny hub models of Tests/Fixtures/Models/Hub, written by make-hub-fixtures.py beside them
// with their references: the token ids of a table of strings and the next-token logits of a few
// prompts, as the models' own tokenizer and implementation compute them.
fs::path hubFixture(const std::string& name) { return fs::path(corvalineFixturesDirectory()) / "Models" / "Hub" / name; }

nlohmann::json readJson(const fs::path& path) { return jsontext::parse(testing::readFile(path)); }

// A model file's next-token logits after `ids`, through the runtime itself.
std::vector<float> nextTokenLogits(const fs::path& model, const std::vector<llama_token>& ids) {
    llama_model_params modelParameters = llama_model_default_params();
    modelParameters.n_gpu_layers = 0;
    std::unique_ptr<llama_model, decltype(&llama_model_free)> loaded(llama_model_load_from_file(model.c_str(), modelParameters),
                                                                     llama_model_free);
    if (!loaded) return {};
    llama_context_params contextParameters = llama_context_default_params();
    contextParameters.n_ctx = 64;
    contextParameters.n_threads = contextParameters.n_threads_batch = 1;
    // Attention at full precision, without the fused kernel's half-precision steps: what is
    // compared is the conversion, not the runtime's rounding (a weight out of place moves the
    // logits by whole units, not by the runtime's thousandths).
    contextParameters.type_k = contextParameters.type_v = GGML_TYPE_F32;
    contextParameters.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_DISABLED;
    std::unique_ptr<llama_context, decltype(&llama_free)> context(llama_init_from_model(loaded.get(), contextParameters), llama_free);
    std::vector<llama_token> tokens = ids;
    if (!context || llama_decode(context.get(), llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()))) != 0) return {};
    const float* logits = llama_get_logits_ith(context.get(), -1);
    return std::vector<float>(logits, logits + llama_vocab_n_tokens(llama_model_get_vocab(loaded.get())));
}

// Converts `source`; the backend over the result (loaded, so that the runtime is set up).
std::shared_ptr<LlamaCppInferenceBackend> converted(const fs::path& source, const fs::path& output, HubModelQuantization quantization) {
    const std::optional<std::string> failure = convertHubModelToGguf(source.string(), output.string(), quantization);
    EXPECT_FALSE(failure.has_value()) << *failure;
    if (failure) return nullptr;
    auto backend = LlamaCppInferenceBackend::makeForFile(output.string(), {.threads = 1, .contextTokens = 256, .maximumScopes = 1});
    const InferenceBackendLoadResult load = backend->load();
    EXPECT_FALSE(load.failureDescription.has_value()) << *load.failureDescription;
    return load.failureDescription ? nullptr : backend;
}

void expectTokenisationOf(LlamaCppInferenceBackend& backend, const nlohmann::json& reference) {
    for (const nlohmann::json& row : reference["tokens"]) {
        const std::string text = row["text"].get<std::string>();
        EXPECT_EQ(backend.tokenize(text), row["ids"].get<std::vector<int32_t>>()) << "\"" << text << "\"";
    }
}

// The largest difference between a reference row's logits and the model's, over the ids the row
// gives (all of them, or its best twenty).
double largestLogitDifference(const fs::path& model, const nlohmann::json& row) {
    const std::vector<float> logits = nextTokenLogits(model, row["ids"].get<std::vector<llama_token>>());
    if (logits.empty()) return INFINITY;
    double largest = 0;
    if (row.contains("logits")) {
        const auto expected = row["logits"].get<std::vector<double>>();
        if (expected.size() != logits.size()) return INFINITY;
        for (size_t i = 0; i < expected.size(); ++i) largest = std::max(largest, std::abs(expected[i] - logits[i]));
    } else {
        for (const nlohmann::json& entry : row["top"]) {
            const auto id = entry[0].get<size_t>();
            if (id >= logits.size()) return INFINITY;
            largest = std::max(largest, std::abs(entry[1].get<double>() - logits[id]));
        }
    }
    return largest;
}

// Each architecture at full precision matches its reference implementation token for token and
// logit for logit; quantised to 8 bits it tokenises the same and stays close.
TEST(HubModelConversion, ConvertsEachArchitectureAsItsReferenceComputesIt) {
    struct Case {
        const char* model;
        HubModelQuantization quantization;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"tiny-llama", HubModelQuantization::f32, 0.01},
        {"tiny-llama", HubModelQuantization::q8_0, 0.3},
        {"tiny-gpt2", HubModelQuantization::f32, 0.01},
        {"tiny-gpt2", HubModelQuantization::f16, 0.03},
        {"tiny-gpt2", HubModelQuantization::q8_0, 0.3},
    };
    TemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(static_cast<int>(c.quantization)));
        const nlohmann::json reference = readJson(hubFixture(c.model) / "reference.json");
        const fs::path output = directory.path / (std::string(c.model) + ".gguf");
        auto backend = converted(hubFixture(c.model), output, c.quantization);
        ASSERT_TRUE(backend);
        expectTokenisationOf(*backend, reference);
        for (const nlohmann::json& row : reference["logits"]) {
            EXPECT_LT(largestLogitDifference(output, row), c.tolerance) << row["prompt"];
        }
    }
    // Nothing but the model is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory.path)) ++entries;
    EXPECT_EQ(entries, 2u);
}

// The hub's real models, when CORVALINE_HUB_MODELS names a folder of them (<owner>/<name> each, as
// make-hub-fixtures.py --hub reads them): each against the reference kept for it. Without the
// folder nothing is checked; the suite never reaches the network.
TEST(HubModelConversion, ConvertsTheShippedHubModelsAsTheirReferencesComputeThem) {
    const char* hub = std::getenv("CORVALINE_HUB_MODELS");
    if (!hub || !*hub) GTEST_SKIP() << "CORVALINE_HUB_MODELS names no folder of hub models";
    TemporaryDirectory directory;
    for (const auto& entry : fs::directory_iterator(hubFixture("references"))) {
        const nlohmann::json reference = readJson(entry.path());
        const std::string name = reference["model"].get<std::string>();
        SCOPED_TRACE(name);
        const fs::path source = fs::path(hub) / name;
        if (!fs::exists(source / "config.json")) continue;
        const fs::path output = directory.path / "model.gguf";
        auto backend = converted(source, output, HubModelQuantization::f16);
        ASSERT_TRUE(backend);
        expectTokenisationOf(*backend, reference);
        for (const nlohmann::json& row : reference["logits"]) EXPECT_LT(largestLogitDifference(output, row), 0.1) << row["prompt"];
    }
}

// The bytes of a safetensors file with `header` and `data`.
std::string safetensorsBytes(const nlohmann::json& header, const std::string& data) {
    const std::string text = jsontext::dump(header);
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
    return bytes + text + data;
}

nlohmann::json entry(const char* dtype, std::vector<int64_t> shape, uint64_t begin, uint64_t end) {
    return {{"dtype", dtype}, {"shape", shape}, {"data_offsets", {begin, end}}};
}

TEST(HubModelConversion, ReadsOnlyASafetensorsFileWhoseHeaderAccountsForEveryByte) {
    const std::string data(24, '\x01');
    const nlohmann::json whole = {{"__metadata__", {{"format", "pt"}}},
                                  {"a", entry("F32", {2, 2}, 0, 16)},
                                  {"b", entry("BF16", {4}, 16, 24)}};
    std::string error;
    const auto bytes = [](const std::string& text) { return std::as_bytes(std::span(text.data(), text.size())); };
    const std::string good = safetensorsBytes(whole, data);
    const auto tensors = model::readSafetensors(bytes(good), &error);
    ASSERT_TRUE(tensors.has_value()) << error;
    ASSERT_EQ(tensors->size(), 2u);
    EXPECT_EQ((*tensors)[0].shape, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ((*tensors)[1].type, model::SafetensorsType::bf16);
    EXPECT_EQ((*tensors)[1].data.size(), 8u);

    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit, const std::string& body) {
        nlohmann::json header = whole;
        edit(header);
        return safetensorsBytes(header, body);
    };
    std::string longHeader = good;
    longHeader[1] = '\x7F';
    const std::vector<Case> cases = {
        {"too short", "abc", "too short"},
        {"header past the end", longHeader, "header's length is larger"},
        {"header not JSON", safetensorsBytes(nlohmann::json::array(), data), "not a JSON object"},
        {"unknown type", edited([](auto& h) { h["a"]["dtype"] = "F12"; }, data), "unknown type \"F12\""},
        {"size against shape", edited([](auto& h) { h["a"]["shape"] = {3, 2}; }, data), "holds 16 bytes where its type and shape need 24"},
        {"negative dimension", edited([](auto& h) { h["a"]["shape"] = {-2, 2}; }, data), "not a size"},
        {"reversed offsets", edited([](auto& h) { h["b"]["data_offsets"] = {24, 16}; }, data), "not an ordered pair"},
        {"past the data", edited([](auto& h) { h["b"]["data_offsets"] = {20, 28}; }, data), "ends after the file does"},
        {"overlap", edited([](auto& h) { h["b"] = entry("BF16", {4}, 8, 16); }, data), "overlaps another"},
        {"gap", edited([](auto& h) { h["b"] = entry("BF16", {2}, 20, 24); }, data), "leaves bytes before it"},
        {"tail", safetensorsBytes(whole, data + "xx"), "bytes long where its header accounts for"},
        {"unknown field", edited([](auto& h) { h["a"]["offset"] = 0; }, data), "unknown field \"offset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        error.clear();
        EXPECT_FALSE(model::readSafetensors(bytes(c.bytes), &error).has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A copy of a tiny model, changed by one edit, is refused with the reason a person can act on;
// the model already at the destination is left as it was, and nothing is left beside it.
TEST(HubModelConversion, RefusesADamagedModelWithItsReason) {
    const fs::path fixture = hubFixture("tiny-llama");
    auto rewriteHeader = [](const fs::path& directory, const std::function<void(nlohmann::json&)>& edit) {
        const std::string bytes = testing::readFile(directory / "model.safetensors");
        uint64_t length = 0;
        for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
        nlohmann::json header = jsontext::parse(bytes.substr(8, length));
        edit(header);
        testing::writeFile(directory / "model.safetensors", safetensorsBytes(header, bytes.substr(8 + length)));
    };
    auto editJson = [](const fs::path& path, const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json document = jsontext::parse(testing::readFile(path));
        edit(document);
        testing::writeFile(path, jsontext::dump(document));
    };
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no tokenizer", [](const fs::path& d) { fs::remove(d / "tokenizer.json"); }, "the model has no tokenizer.json"},
        {"no config", [](const fs::path& d) { fs::remove(d / "config.json"); }, "the model has no config.json"},
        {"no weights", [](const fs::path& d) { fs::remove(d / "model.safetensors"); }, "the model has no weights"},
        {"weights cut short",
         [](const fs::path& d) { fs::resize_file(d / "model.safetensors", fs::file_size(d / "model.safetensors") - 2); },
         "model.safetensors: the tensor"},
        {"weights too long",
         [](const fs::path& d) { testing::writeFile(d / "model.safetensors", testing::readFile(d / "model.safetensors") + "!!"); },
         "model.safetensors: the file is"},
        {"damaged header",
         [](const fs::path& d) {
             std::string bytes = testing::readFile(d / "model.safetensors");
             bytes[8] = 'x';
             testing::writeFile(d / "model.safetensors", bytes);
         },
         "model.safetensors: the header is not a JSON object"},
        {"wrong shape",
         [&](const fs::path& d) { rewriteHeader(d, [](auto& h) { h["model.layers.1.mlp.up_proj.weight"]["shape"] = {32, 64}; }); },
         "model.layers.1.mlp.up_proj.weight has the shape [32, 64] where config.json implies [64, 32]"},
        {"wrong type",
         [&](const fs::path& d) { rewriteHeader(d, [](auto& h) { h["model.norm.weight"]["dtype"] = "I16"; }); },
         "model.norm.weight holds I16 values"},
        {"config against weights",
         [&](const fs::path& d) { editJson(d / "config.json", [](auto& c) { c["num_hidden_layers"] = 3; }); },
         "the weights lack model.layers.2.input_layernorm.weight"},
        {"unknown architecture",
         [&](const fs::path& d) { editJson(d / "config.json", [](auto& c) { c["model_type"] = "mamba"; }); },
         "the model type \"mamba\" is not one"},
        {"a setting of another kind",
         [&](const fs::path& d) { editJson(d / "tokenizer.json", [](auto& t) { t["added_tokens"][0]["special"] = "yes"; }); },
         "not as a model hub writes them"},
        {"scaled rotary embedding",
         [&](const fs::path& d) {
             editJson(d / "config.json", [](auto& c) { c["rope_parameters"] = {{"rope_type", "yarn"}, {"factor", 4}}; });
         },
         "scales the rotary embedding"},
        {"unknown pre-tokenizer",
         [&](const fs::path& d) {
             editJson(d / "tokenizer.json", [](auto& t) { t["pre_tokenizer"] = {{"type", "Metaspace"}, {"replacement", "_"}}; });
         },
         "splits text in a way the runtime does not know"},
        {"token outside the model",
         [&](const fs::path& d) { editJson(d / "tokenizer.json", [](auto& t) { t["model"]["vocab"]["zzzz"] = 400; }); },
         "has an id outside the model's 400 tokens"},
        {"unnamed special token",
         [&](const fs::path& d) { editJson(d / "tokenizer_config.json", [](auto& t) { t["eos_token"] = "<|end|>"; }); },
         "its eos_token \"<|end|>\" is not a token"},
    };
    TemporaryDirectory directory;
    const fs::path output = directory.path / "out" / "model.gguf";
    fs::create_directories(output.parent_path());
    testing::writeFile(output, "the model already here");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path source = directory.path / "source";
        fs::remove_all(source);
        fs::copy(fixture, source);
        c.damage(source);
        const std::optional<std::string> failure = convertHubModelToGguf(source.string(), output.string());
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find(c.reason), std::string::npos) << *failure;
        EXPECT_EQ(testing::readFile(output), "the model already here");
        EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(convertHubModelToGguf((directory.path / "nowhere").string(), output.string()),
              "the model's folder " + (directory.path / "nowhere").string() + " does not exist");
    // The whole model replaces what was there.
    EXPECT_EQ(convertHubModelToGguf(fixture.string(), output.string()), std::nullopt);
    EXPECT_NE(testing::readFile(output), "the model already here");
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
