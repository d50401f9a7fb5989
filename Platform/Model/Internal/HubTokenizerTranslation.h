#pragma once

// A hub tokenizer (tokenizer.json, tokenizer_config.json) as the runtime's vocabulary: the
// byte-level BPE tokenizers of gpt2 and the llama family's small models, whose tokens, merges,
// token types and special tokens carry over as they are. The pre-tokenizer (how text is split
// before the merges) is recognised by its structure and named as the runtime knows it; a
// tokenizer the runtime would split differently is refused rather than converted into one that
// quietly spells text another way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvaline::model {

// The runtime's token types.
enum class GgufTokenType : int32_t { normal = 1,
                                     unknown = 2,
                                     control = 3,
                                     userDefined = 4,
                                     unused = 5,
                                     byte = 6 };

struct GgufVocabulary {
    // tokenizer.ggml.model and tokenizer.ggml.pre.
    std::string model;
    std::string preTokenizer;
    std::vector<std::string> tokens;
    std::vector<GgufTokenType> types;
    std::vector<std::string> merges;
    std::optional<uint32_t> beginToken;
    std::optional<uint32_t> endToken;
    std::optional<uint32_t> unknownToken;
    std::optional<uint32_t> paddingToken;
    bool addsBeginToken = false;
    bool addsEndToken = false;
};

// The vocabulary of `vocabularySize` tokens (the rows of the model's embedding) that the hub files
// describe; `config` is config.json, for the special tokens a tokenizer leaves to it.
std::optional<GgufVocabulary> translateHubTokenizer(const nlohmann::json& tokenizer, const nlohmann::json& tokenizerConfig,
                                                    const nlohmann::json& config, int64_t vocabularySize,
                                                    std::string* error = nullptr);

}  // namespace corvaline::model
