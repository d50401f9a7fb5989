#pragma once

// Small transformer models written at run time with ggml's own GGUF writer, for the tests and
// benchmarks of the GGUF backend: a llama-shaped network with a sentencepiece-style vocabulary
// (byte tokens, then every prefix of each word given, written with the word-start mark). Its
// weights are random, or arranged so that every logit is a known preference of its token.
// The header is written first and the tensor data streamed after it, so a model of half a
// billion weights never has to be held in memory.

#include <ggml.h>
#include <gguf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvaline::testing {

struct TinyGgufSpec {
    int64_t embedding = 64;
    int64_t layers = 2;
    int64_t feedForward = 128;
    int64_t heads = 4;
    int64_t kvHeads = 2;
    int64_t contextLength = 4096;
    // Whole words; each comes with every prefix of itself, after the word-start mark.
    std::vector<std::string> words{};
    // Further tokens up to this vocabulary size (random letter strings after the mark); 0: none.
    int64_t vocabularySize = 0;
    // Absent: random weights. Present: every layer adds nothing and each token's logit is this
    // value of its text (word starts written with a space) times a positive constant.
    std::function<float(const std::string& text)> preference{};
    // F32, F16 or Q8_0.
    ggml_type weightType = GGML_TYPE_F32;
    uint32_t seed = 1;
    // Output weights of their own; without, the embedding serves both ends.
    bool separateOutput = true;
};

inline const std::string& wordStartMark() {
    static const std::string mark = "\xE2\x96\x81";
    return mark;
}

struct TinyGgufVocabulary {
    std::vector<std::string> tokens;
    std::vector<float> scores;
    std::vector<int32_t> types;
};

inline TinyGgufVocabulary tinyGgufVocabulary(const TinyGgufSpec& spec) {
    TinyGgufVocabulary vocabulary;
    std::set<std::string> seen;
    auto add = [&](const std::string& token, int32_t type) {
        if (!seen.insert(token).second) return;
        vocabulary.tokens.push_back(token);
        vocabulary.types.push_back(type);
        // Longer pieces merge first.
        vocabulary.scores.push_back(type == 1 ? static_cast<float>(token.size()) : 0.0f);
    };
    add("<unk>", 2);
    add("<s>", 3);
    add("</s>", 3);
    for (int byte = 0; byte < 256; ++byte) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", byte);
        add(name, 6);
    }
    add(wordStartMark(), 1);
    for (const std::string& word : spec.words) {
        for (size_t length = 1; length <= word.size(); ++length) add(wordStartMark() + word.substr(0, length), 1);
    }
    std::mt19937 random(spec.seed);
    while (static_cast<int64_t>(vocabulary.tokens.size()) < spec.vocabularySize) {
        std::string word = wordStartMark();
        const int length = 2 + static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + random() % 26));
        add(word, 1);
    }
    return vocabulary;
}

// The text a token stands for in generated text.
inline std::string tinyGgufTokenText(const std::string& token) {
    std::string text;
    for (size_t i = 0; i < token.size();) {
        if (token.compare(i, wordStartMark().size(), wordStartMark()) == 0) {
            text.push_back(' ');
            i += wordStartMark().size();
        } else {
            text.push_back(token[i++]);
        }
    }
    return text;
}

inline void writeTinyGguf(const std::filesystem::path& path, const TinyGgufSpec& spec) {
    const TinyGgufVocabulary vocabulary = tinyGgufVocabulary(spec);
    const auto vocabularySize = static_cast<int64_t>(vocabulary.tokens.size());
    const int64_t headDimension = spec.embedding / spec.heads;
    const int64_t kvEmbedding = headDimension * spec.kvHeads;

    std::unique_ptr<gguf_context, decltype(&gguf_free)> gguf(gguf_init_empty(), gguf_free);
    gguf_set_val_str(gguf.get(), "general.architecture", "llama");
    gguf_set_val_str(gguf.get(), "general.name", "tiny");
    gguf_set_val_u32(gguf.get(), "llama.context_length", static_cast<uint32_t>(spec.contextLength));
    gguf_set_val_u32(gguf.get(), "llama.embedding_length", static_cast<uint32_t>(spec.embedding));
    gguf_set_val_u32(gguf.get(), "llama.block_count", static_cast<uint32_t>(spec.layers));
    gguf_set_val_u32(gguf.get(), "llama.feed_forward_length", static_cast<uint32_t>(spec.feedForward));
    gguf_set_val_u32(gguf.get(), "llama.attention.head_count", static_cast<uint32_t>(spec.heads));
    gguf_set_val_u32(gguf.get(), "llama.attention.head_count_kv", static_cast<uint32_t>(spec.kvHeads));
    gguf_set_val_u32(gguf.get(), "llama.rope.dimension_count", static_cast<uint32_t>(headDimension));
    gguf_set_val_f32(gguf.get(), "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    gguf_set_val_str(gguf.get(), "tokenizer.ggml.model", "llama");
    std::vector<const char*> tokenNames;
    for (const std::string& token : vocabulary.tokens) tokenNames.push_back(token.c_str());
    gguf_set_arr_str(gguf.get(), "tokenizer.ggml.tokens", tokenNames.data(), tokenNames.size());
    gguf_set_arr_data(gguf.get(), "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, vocabulary.scores.data(), vocabulary.scores.size());
    gguf_set_arr_data(gguf.get(), "tokenizer.ggml.token_type", GGUF_TYPE_INT32, vocabulary.types.data(), vocabulary.types.size());
    gguf_set_val_u32(gguf.get(), "tokenizer.ggml.unknown_token_id", 0);
    gguf_set_val_u32(gguf.get(), "tokenizer.ggml.bos_token_id", 1);
    gguf_set_val_u32(gguf.get(), "tokenizer.ggml.eos_token_id", 2);
    gguf_set_val_bool(gguf.get(), "tokenizer.ggml.add_bos_token", true);

    // The tensors' shapes only: their data is written below, one tensor at a time.
    enum class Fill { random,
                      ones,
                      zeros,
                      firstOnly,
                      embedding,
                      output };
    struct Planned {
        std::string name;
        int64_t columns;
        int64_t rows;
        ggml_type type;
        Fill fill;
    };
    const bool arranged = static_cast<bool>(spec.preference);
    const Fill matrix = arranged ? Fill::zeros : Fill::random;
    const Fill norm = arranged ? Fill::zeros : Fill::ones;
    std::vector<Planned> planned;
    planned.push_back({"token_embd.weight", spec.embedding, vocabularySize, spec.weightType, arranged ? Fill::embedding : Fill::random});
    planned.push_back({"output_norm.weight", spec.embedding, 1, GGML_TYPE_F32, arranged ? Fill::firstOnly : Fill::ones});
    if (spec.separateOutput || arranged) {
        planned.push_back({"output.weight", spec.embedding, vocabularySize, arranged ? GGML_TYPE_F32 : spec.weightType,
                           arranged ? Fill::output : Fill::random});
    }
    for (int64_t layer = 0; layer < spec.layers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        planned.push_back({prefix + "attn_norm.weight", spec.embedding, 1, GGML_TYPE_F32, norm});
        planned.push_back({prefix + "attn_q.weight", spec.embedding, spec.embedding, spec.weightType, matrix});
        planned.push_back({prefix + "attn_k.weight", spec.embedding, kvEmbedding, spec.weightType, matrix});
        planned.push_back({prefix + "attn_v.weight", spec.embedding, kvEmbedding, spec.weightType, matrix});
        planned.push_back({prefix + "attn_output.weight", spec.embedding, spec.embedding, spec.weightType, matrix});
        planned.push_back({prefix + "ffn_norm.weight", spec.embedding, 1, GGML_TYPE_F32, norm});
        planned.push_back({prefix + "ffn_gate.weight", spec.embedding, spec.feedForward, spec.weightType, matrix});
        planned.push_back({prefix + "ffn_down.weight", spec.feedForward, spec.embedding, spec.weightType, matrix});
        planned.push_back({prefix + "ffn_up.weight", spec.embedding, spec.feedForward, spec.weightType, matrix});
    }
    const ggml_init_params shapes{.mem_size = planned.size() * ggml_tensor_overhead() + 1024, .mem_buffer = nullptr, .no_alloc = true};
    std::unique_ptr<ggml_context, decltype(&ggml_free)> context(ggml_init(shapes), ggml_free);
    for (const Planned& tensor : planned) {
        ggml_tensor* made = tensor.rows == 1 ? ggml_new_tensor_1d(context.get(), tensor.type, tensor.columns)
                                             : ggml_new_tensor_2d(context.get(), tensor.type, tensor.columns, tensor.rows);
        ggml_set_name(made, tensor.name.c_str());
        gguf_add_tensor(gguf.get(), made);
    }
    if (!gguf_write_to_file(gguf.get(), path.c_str(), true)) throw std::runtime_error("the GGUF header could not be written");

    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "r+b"), std::fclose);
    if (!file) throw std::runtime_error("the GGUF file could not be reopened");
    const size_t alignment = gguf_get_alignment(gguf.get());
    const size_t dataOffset = (gguf_get_meta_size(gguf.get()) + alignment - 1) / alignment * alignment;
    std::mt19937 random(spec.seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> row;
    std::vector<unsigned char> bytes;
    for (size_t index = 0; index < planned.size(); ++index) {
        const Planned& tensor = planned[index];
        std::fseek(file.get(), static_cast<long>(dataOffset + gguf_get_tensor_offset(gguf.get(), static_cast<int64_t>(index))), SEEK_SET);
        const float scale = 1.0f / std::sqrt(static_cast<float>(tensor.columns));
        row.assign(static_cast<size_t>(tensor.columns), 0.0f);
        for (int64_t r = 0; r < tensor.rows; ++r) {
            for (int64_t c = 0; c < tensor.columns; ++c) {
                float value = 0;
                switch (tensor.fill) {
                    case Fill::random: value = uniform(random) * scale; break;
                    case Fill::ones: value = 1; break;
                    case Fill::zeros: value = 0; break;
                    case Fill::firstOnly:
                    case Fill::embedding: value = c == 0 ? 1.0f : 0.0f; break;
                    case Fill::output:
                        value = c == 0 ? spec.preference(tinyGgufTokenText(vocabulary.tokens[static_cast<size_t>(r)])) : 0.0f;
                        break;
                }
                row[static_cast<size_t>(c)] = value;
            }
            const size_t rowBytes = ggml_row_size(tensor.type, tensor.columns);
            bytes.resize(rowBytes);
            if (tensor.type == GGML_TYPE_F32) {
                std::memcpy(bytes.data(), row.data(), rowBytes);
            } else if (tensor.type == GGML_TYPE_F16) {
                ggml_fp32_to_fp16_row(row.data(), reinterpret_cast<ggml_fp16_t*>(bytes.data()), tensor.columns);
            } else {
                ggml_quantize_chunk(tensor.type, row.data(), bytes.data(), 0, 1, tensor.columns, nullptr);
            }
            if (std::fwrite(bytes.data(), 1, rowBytes, file.get()) != rowBytes) throw std::runtime_error("the GGUF data could not be written");
        }
    }
    // Padding to the alignment after the last tensor, as the writer would.
    std::fseek(file.get(), 0, SEEK_END);
    const long end = std::ftell(file.get());
    const long padded = static_cast<long>((static_cast<size_t>(end) + alignment - 1) / alignment * alignment);
    for (long i = end; i < padded; ++i) std::fputc(0, file.get());
}

// Rewrites the metadata of the GGUF file at `path` through `edit`, keeping its tensors and their data.
inline void editGgufMetadata(const std::filesystem::path& path, const std::function<void(gguf_context*)>& edit) {
    std::unique_ptr<gguf_context, decltype(&gguf_free)> gguf(gguf_init_from_file(path.c_str(), {.no_alloc = true, .ctx = nullptr}),
                                                             gguf_free);
    if (!gguf) throw std::runtime_error("the GGUF file could not be read");
    const size_t dataOffset = gguf_get_data_offset(gguf.get());
    edit(gguf.get());
    std::vector<char> header(gguf_get_meta_size(gguf.get()));
    gguf_get_meta_data(gguf.get(), header.data());
    const size_t alignment = gguf_get_alignment(gguf.get());
    header.resize((header.size() + alignment - 1) / alignment * alignment, 0);
    std::ifstream in(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(whole.data() + dataOffset, static_cast<std::streamsize>(whole.size() - dataOffset));
    if (!out) throw std::runtime_error("the GGUF file could not be rewritten");
}

}  // namespace corvaline::testing
