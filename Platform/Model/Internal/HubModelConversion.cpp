#include "Platform/Model/Internal/HubModelConversion.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "Platform/Core/JSONText.h"
#include "Platform/Model/Internal/GgufFile.h"
#include "Platform/Model/Internal/HubTensorMapping.h"
#include "Platform/Model/Internal/HubTokenizerTranslation.h"
#include "Platform/Model/Internal/MappedFile.h"
#include "Platform/Model/Internal/SafetensorsFile.h"

namespace corvaline {

namespace {

namespace fs = std::filesystem;
using model::HubArchitecture;
using model::HubTensorPlan;
using model::SafetensorsTensor;
using model::SafetensorsType;

// Past this a JSON file of a hub model is not one (the largest tokenizers are a few tens of MB).
constexpr uintmax_t maximumJsonBytes = 256u << 20;

using Reason = std::optional<std::string>;

Reason readJson(const fs::path& path, bool required, nlohmann::json& into) {
    const std::string shown = path.filename().string();
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        if (!required) {
            into = nlohmann::json::object();
            return std::nullopt;
        }
        return "the model has no " + shown;
    }
    if (fs::file_size(path, error) > maximumJsonBytes) return shown + " is too large to be a model's";
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    if (!input) return shown + " cannot be read";
    into = jsontext::parse(text.str());
    if (into.is_discarded() || !into.is_object()) return shown + " is not a JSON object";
    return std::nullopt;
}

struct HubWeights {
    std::vector<model::SafetensorsFile> files;
    std::map<std::string, const SafetensorsTensor*> byName;
};

Reason openWeights(const fs::path& directory, HubWeights& weights) {
    std::vector<fs::path> paths;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".safetensors") paths.push_back(entry.path());
    }
    if (error) return "the model's folder cannot be read";
    if (paths.empty()) return "the model has no weights (*.safetensors)";
    std::sort(paths.begin(), paths.end());
    // A model split in shards names them in its index: a missing one is a model without some of
    // its weights.
    const fs::path index = directory / "model.safetensors.index.json";
    if (fs::exists(index, error)) {
        nlohmann::json document;
        if (auto problem = readJson(index, true, document)) return problem;
        if (!document.contains("weight_map") || !document["weight_map"].is_object()) return "model.safetensors.index.json has no weight map";
        for (const auto& [tensor, file] : document["weight_map"].items()) {
            if (!file.is_string() || std::find(paths.begin(), paths.end(), directory / file.get<std::string>()) == paths.end()) {
                return "the weights of " + tensor + " are in a file the model does not have";
            }
        }
    }
    weights.files.reserve(paths.size());
    for (const fs::path& path : paths) {
        std::string problem;
        auto file = model::SafetensorsFile::open(path.string(), &problem);
        if (!file) return path.filename().string() + ": " + problem;
        weights.files.push_back(std::move(*file));
    }
    for (const model::SafetensorsFile& file : weights.files) {
        for (const SafetensorsTensor& tensor : file.tensors()) {
            if (!weights.byName.emplace(tensor.name, &tensor).second) return "the weights hold " + tensor.name + " twice";
        }
    }
    return std::nullopt;
}

std::string shapeText(const std::vector<int64_t>& shape) {
    std::string text = "[";
    for (size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

bool isFloat(SafetensorsType type) {
    return type == SafetensorsType::f32 || type == SafetensorsType::f16 || type == SafetensorsType::bf16;
}

// The type a weight is written in before the quantiser runs: its own (so nothing is lost on the
// way), except vectors (norms, biases), which the runtime reads as F32.
ggml_type stagedType(const SafetensorsTensor& tensor) {
    if (tensor.shape.size() < 2) return GGML_TYPE_F32;
    switch (tensor.type) {
        case SafetensorsType::f16: return GGML_TYPE_F16;
        case SafetensorsType::bf16: return GGML_TYPE_BF16;
        default: return GGML_TYPE_F32;
    }
}

// Writes one tensor's elements in the runtime's order: rows of the hub's innermost dimension.
class TensorWriter {
public:
    explicit TensorWriter(FILE* file) : file_(file) {}

    bool write(const HubTensorPlan& plan, const SafetensorsTensor& tensor, ggml_type type) {
        const size_t size = model::elementSize(tensor.type);
        // The plan's shapes, which the tensor's were checked against, are vectors or matrices.
        const bool matrix = tensor.shape.size() == 2;
        const int64_t rows = matrix ? tensor.shape[0] : 1;
        const int64_t columns = matrix ? tensor.shape[1] : tensor.shape[0];
        const std::byte* source = tensor.data.data();
        auto element = [&](int64_t row, int64_t column) { return source + (static_cast<size_t>(row * columns + column)) * size; };
        using R = HubTensorPlan::Rearrangement;
        if (plan.rearrangement == R::transpose) {
            // The runtime's row r is the hub's column r.
            row_.resize(static_cast<size_t>(rows) * size);
            for (int64_t column = 0; column < columns; ++column) {
                for (int64_t row = 0; row < rows; ++row) std::memcpy(row_.data() + static_cast<size_t>(row) * size, element(row, column), size);
                if (!emit(tensor.type, type, row_.data(), rows)) return false;
            }
            return true;
        }
        for (int64_t row = 0; row < rows; ++row) {
            const int64_t from = plan.rearrangement == R::interleaveRotaryHalves ? rotarySource(row, rows, plan.heads) : row;
            if (!emit(tensor.type, type, element(from, 0), columns)) return false;
        }
        return true;
    }

private:
    // Within each head of `total / heads` rows, row 2j + k of the runtime's order is row
    // k * width / 2 + j of the hub's: the hub rotates the two halves of a head, the runtime
    // adjacent pairs.
    static int64_t rotarySource(int64_t to, int64_t total, int64_t heads) {
        const int64_t width = total / heads;
        const int64_t head = to / width;
        const int64_t within = to % width;
        return head * width + (within % 2) * (width / 2) + within / 2;
    }

    // `count` elements of the hub's type at `bytes` (not necessarily aligned), written as `type`.
    bool emit(SafetensorsType from, ggml_type type, const std::byte* bytes, int64_t count) {
        const size_t size = model::elementSize(from);
        const size_t length = static_cast<size_t>(count) * size;
        if (type != GGML_TYPE_F32 || from == SafetensorsType::f32) return std::fwrite(bytes, 1, length, file_) == length;
        converted_.resize(static_cast<size_t>(count));
        staged_.resize(length);
        std::memcpy(staged_.data(), bytes, length);
        if (from == SafetensorsType::f16) {
            ggml_fp16_to_fp32_row(reinterpret_cast<const ggml_fp16_t*>(staged_.data()), converted_.data(), count);
        } else {
            ggml_bf16_to_fp32_row(reinterpret_cast<const ggml_bf16_t*>(staged_.data()), converted_.data(), count);
        }
        const size_t written = converted_.size() * sizeof(float);
        return std::fwrite(converted_.data(), 1, written, file_) == written;
    }

    FILE* file_;
    std::vector<std::byte> row_;
    std::vector<std::byte> staged_;
    std::vector<float> converted_;
};

struct PlannedTensor {
    const HubTensorPlan* plan;
    const SafetensorsTensor* tensor;
    ggml_type type;
};

void setMetadata(gguf_context* gguf, const std::string& name, const HubArchitecture& architecture,
                 const model::GgufVocabulary& vocabulary) {
    gguf_set_val_str(gguf, "general.architecture", architecture.name.c_str());
    gguf_set_val_str(gguf, "general.name", name.c_str());
    for (const model::HubMetadataValue& entry : architecture.metadata) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, uint32_t>) gguf_set_val_u32(gguf, entry.key.c_str(), value);
                if constexpr (std::is_same_v<T, float>) gguf_set_val_f32(gguf, entry.key.c_str(), value);
                if constexpr (std::is_same_v<T, bool>) gguf_set_val_bool(gguf, entry.key.c_str(), value);
                if constexpr (std::is_same_v<T, std::string>) gguf_set_val_str(gguf, entry.key.c_str(), value.c_str());
            },
            entry.value);
    }
    gguf_set_val_str(gguf, "tokenizer.ggml.model", vocabulary.model.c_str());
    gguf_set_val_str(gguf, "tokenizer.ggml.pre", vocabulary.preTokenizer.c_str());
    std::vector<const char*> texts;
    texts.reserve(vocabulary.tokens.size());
    for (const std::string& token : vocabulary.tokens) texts.push_back(token.c_str());
    gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", texts.data(), texts.size());
    std::vector<int32_t> types;
    types.reserve(vocabulary.types.size());
    for (model::GgufTokenType type : vocabulary.types) types.push_back(static_cast<int32_t>(type));
    gguf_set_arr_data(gguf, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    texts.clear();
    for (const std::string& merge : vocabulary.merges) texts.push_back(merge.c_str());
    gguf_set_arr_str(gguf, "tokenizer.ggml.merges", texts.data(), texts.size());
    if (vocabulary.beginToken) gguf_set_val_u32(gguf, "tokenizer.ggml.bos_token_id", *vocabulary.beginToken);
    if (vocabulary.endToken) gguf_set_val_u32(gguf, "tokenizer.ggml.eos_token_id", *vocabulary.endToken);
    if (vocabulary.unknownToken) gguf_set_val_u32(gguf, "tokenizer.ggml.unknown_token_id", *vocabulary.unknownToken);
    if (vocabulary.paddingToken) gguf_set_val_u32(gguf, "tokenizer.ggml.padding_token_id", *vocabulary.paddingToken);
    gguf_set_val_bool(gguf, "tokenizer.ggml.add_bos_token", vocabulary.addsBeginToken);
    gguf_set_val_bool(gguf, "tokenizer.ggml.add_eos_token", vocabulary.addsEndToken);
}

// The unquantised model: the header first, then each tensor's data streamed at its offset.
Reason writeStaged(const std::string& path, const std::string& name, const HubArchitecture& architecture,
                   const model::GgufVocabulary& vocabulary, const std::vector<PlannedTensor>& tensors) {
    std::unique_ptr<gguf_context, decltype(&gguf_free)> gguf(gguf_init_empty(), gguf_free);
    setMetadata(gguf.get(), name, architecture, vocabulary);
    const ggml_init_params shapes{.mem_size = (tensors.size() + 1) * ggml_tensor_overhead(), .mem_buffer = nullptr, .no_alloc = true};
    std::unique_ptr<ggml_context, decltype(&ggml_free)> context(ggml_init(shapes), ggml_free);
    for (const PlannedTensor& planned : tensors) {
        const std::vector<int64_t>& shape = planned.plan->hubShape;
        const bool transposed = planned.plan->rearrangement == HubTensorPlan::Rearrangement::transpose;
        ggml_tensor* made = shape.size() == 1 ? ggml_new_tensor_1d(context.get(), planned.type, shape[0])
                            : transposed      ? ggml_new_tensor_2d(context.get(), planned.type, shape[0], shape[1])
                                              : ggml_new_tensor_2d(context.get(), planned.type, shape[1], shape[0]);
        ggml_set_name(made, planned.plan->ggufName.c_str());
        gguf_add_tensor(gguf.get(), made);
    }
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return "the converted model cannot be written beside its destination";
    if (!gguf_write_to_file_ptr(gguf.get(), file.get(), true)) return "the converted model's header cannot be written";
    const size_t alignment = gguf_get_alignment(gguf.get());
    const size_t dataOffset = (gguf_get_meta_size(gguf.get()) + alignment - 1) / alignment * alignment;
    TensorWriter writer(file.get());
    for (size_t index = 0; index < tensors.size(); ++index) {
        const size_t offset = dataOffset + gguf_get_tensor_offset(gguf.get(), static_cast<int64_t>(index));
        if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
            !writer.write(*tensors[index].plan, *tensors[index].tensor, tensors[index].type)) {
            return "the converted model's weights cannot be written (is the disk full?)";
        }
    }
    // Padding after the last tensor, as the writer's own output has.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return "the converted model cannot be written";
    const long end = std::ftell(file.get());
    const auto padded = static_cast<long>((static_cast<size_t>(end) + alignment - 1) / alignment * alignment);
    for (long i = end; i < padded; ++i) std::fputc(0, file.get());
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return "the converted model cannot be written (is the disk full?)";
    return std::nullopt;
}

int32_t usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    return static_cast<int32_t>(std::thread::hardware_concurrency());
}

llama_ftype fileType(HubModelQuantization quantization) {
    switch (quantization) {
        case HubModelQuantization::q8_0: return LLAMA_FTYPE_MOSTLY_Q8_0;
        case HubModelQuantization::f16: return LLAMA_FTYPE_MOSTLY_F16;
        case HubModelQuantization::f32: return LLAMA_FTYPE_ALL_F32;
    }
    return LLAMA_FTYPE_MOSTLY_Q8_0;
}

Reason quantize(const std::string& staged, const std::string& output, HubModelQuantization quantization) {
    static std::once_flag once;
    std::call_once(once, [] {
        model::installLlamaCppLog();
        llama_log_set([](ggml_log_level level, const char* text, void*) { model::recordLlamaCppLog(level, text); }, nullptr);
    });
    model::takeLlamaCppErrors();
    llama_model_quantize_params parameters = llama_model_quantize_default_params();
    parameters.ftype = fileType(quantization);
    parameters.nthread = std::clamp(usableProcessorCount(), 1, 4);
    if (llama_model_quantize(staged.c_str(), output.c_str(), &parameters) != 0) {
        const std::string detail = model::takeLlamaCppErrors();
        return "the model could not be quantised" + (detail.empty() ? std::string() : ": " + detail);
    }
    return std::nullopt;
}

// A name beside `path` that nothing else uses, created empty.
std::optional<std::string> temporaryBeside(const std::string& path, const char* purpose) {
    std::string pattern = path + "." + purpose + "-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) return std::nullopt;
    ::close(descriptor);
    return pattern;
}

// On disk before it takes the model's name, readable as any model file (the temporary name was
// made private to this user).
bool syncFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = ::fchmod(descriptor, 0644) == 0 && ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

Reason convert(const fs::path& directory, const std::string& outputPath, HubModelQuantization quantization) {
    nlohmann::json config, tokenizer, tokenizerConfig;
    if (auto problem = readJson(directory / "config.json", true, config)) return problem;
    if (auto problem = readJson(directory / "tokenizer.json", true, tokenizer)) return problem;
    if (auto problem = readJson(directory / "tokenizer_config.json", false, tokenizerConfig)) return problem;
    HubWeights weights;
    if (auto problem = openWeights(directory, weights)) return problem;
    std::vector<std::string> names;
    for (const auto& [name, tensor] : weights.byName) names.push_back(name);
    std::string problem;
    const std::optional<HubArchitecture> architecture = model::planHubArchitecture(config, names, &problem);
    if (!architecture) return problem;
    std::vector<PlannedTensor> tensors;
    for (const HubTensorPlan& plan : architecture->tensors) {
        const auto found = weights.byName.find(plan.hubName);
        if (found == weights.byName.end()) return "the weights lack " + plan.hubName;
        const SafetensorsTensor& tensor = *found->second;
        if (!isFloat(tensor.type)) return plan.hubName + " holds " + std::string(model::name(tensor.type)) + " values, not F32, F16 or BF16 weights";
        if (tensor.shape != plan.hubShape) {
            return plan.hubName + " has the shape " + shapeText(tensor.shape) + " where config.json implies " + shapeText(plan.hubShape);
        }
        tensors.push_back({.plan = &plan, .tensor = &tensor, .type = stagedType(tensor)});
    }
    const std::optional<model::GgufVocabulary> vocabulary =
        model::translateHubTokenizer(tokenizer, tokenizerConfig, config, architecture->vocabularySize, &problem);
    if (!vocabulary) return problem;

    std::string name = directory.filename().string();
    if (name.empty()) name = directory.parent_path().filename().string();
    const std::optional<std::string> staged = temporaryBeside(outputPath, "staged");
    const std::optional<std::string> quantized = temporaryBeside(outputPath, "partial");
    auto cleanUp = [&] {
        std::error_code ignored;
        if (staged) fs::remove(*staged, ignored);
        if (quantized) fs::remove(*quantized, ignored);
    };
    if (!staged || !quantized) {
        cleanUp();
        return "the converted model cannot be written beside " + outputPath;
    }
    Reason failure = writeStaged(*staged, name, *architecture, *vocabulary, tensors);
    if (!failure) failure = quantize(*staged, *quantized, quantization);
    if (!failure) {
        // What the runtime will be given passes the same checks as any model file it loads.
        std::string error;
        auto mapped = model::MappedFile::open(*quantized, &error);
        if (!mapped || !model::inspectGguf(mapped->bytes(), &error)) failure = "the converted model is not whole: " + error;
    }
    if (!failure && !syncFile(*quantized)) failure = "the converted model cannot be saved";
    std::error_code renameError;
    if (!failure) {
        fs::rename(*quantized, outputPath, renameError);
        if (renameError) failure = "the converted model cannot be moved to " + outputPath;
    }
    cleanUp();
    return failure;
}

}  // namespace

std::optional<std::string> convertHubModelToGguf(const std::string& sourceDirectory, const std::string& outputPath,
                                                 HubModelQuantization quantization) {
    std::error_code error;
    if (!fs::is_directory(sourceDirectory, error)) return "the model's folder " + sourceDirectory + " does not exist";
    // A reason names the file it is about; the folder is the caller's to show. A JSON value of
    // another kind than the format's, read somewhere no check foresaw, refuses the model too.
    try {
        return convert(fs::path(sourceDirectory), outputPath, quantization);
    } catch (const nlohmann::json::exception& failure) {
        return std::string("the model's files are not as a model hub writes them (") + failure.what() + ")";
    }
}

}  // namespace corvaline
