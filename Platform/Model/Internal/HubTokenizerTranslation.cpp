#include "Platform/Model/Internal/HubTokenizerTranslation.h"

#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace corvaline::model {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool isNullOrAbsent(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null();
}

// A setting that must be absent, null or `expected`.
template <class T>
bool holdsOrAbsent(const nlohmann::json& object, const char* key, const T& expected) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    try {
        return found->get<T>() == expected;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

bool isType(const nlohmann::json& object, const char* type) {
    return object.is_object() && object.value("type", std::string()) == type;
}

// The byte-level split gpt2 made: its own expression, no space added before the text.
bool isByteLevelSplit(const nlohmann::json& step) {
    return isType(step, "ByteLevel") && holdsOrAbsent(step, "add_prefix_space", false) && holdsOrAbsent(step, "use_regex", true);
}

// The runtime's name for the pre-tokenizer, or empty when it knows none that splits alike.
std::string preTokenizerName(const nlohmann::json& pre) {
    if (isByteLevelSplit(pre)) return "gpt-2";
    if (isType(pre, "Sequence") && pre.contains("pretokenizers") && pre["pretokenizers"].is_array()) {
        const nlohmann::json& steps = pre["pretokenizers"];
        // Each digit on its own, then gpt2's split: the llama family's small models.
        if (steps.size() == 2 && isType(steps[0], "Digits") && steps[0].value("individual_digits", false) &&
            isByteLevelSplit(steps[1])) {
            return "smollm";
        }
    }
    return {};
}

// A special token named in tokenizer_config.json: a string, or an object with its "content".
std::optional<std::string> namedToken(const nlohmann::json& tokenizerConfig, const char* key) {
    const auto found = tokenizerConfig.find(key);
    if (found == tokenizerConfig.end()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_object() && found->contains("content") && (*found)["content"].is_string()) return (*found)["content"].get<std::string>();
    return std::nullopt;
}

std::optional<uint32_t> configuredId(const nlohmann::json& config, const char* key) {
    const auto found = config.find(key);
    if (found == config.end()) return std::nullopt;
    const nlohmann::json& value = found->is_array() && !found->empty() ? (*found)[0] : *found;
    if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX) return std::nullopt;
    return value.get<uint32_t>();
}

// The first setting of tokenizer.json the runtime would not follow, as the refusal says it.
std::optional<std::string> unfollowedSetting(const nlohmann::json& tokenizer) {
    const nlohmann::json& model = tokenizer["model"];
    if (!holdsOrAbsent(model, "type", std::string("BPE"))) return "the tokenizer is not byte-pair encoding";
    if (!holdsOrAbsent(model, "byte_fallback", false) || !holdsOrAbsent(model, "continuing_subword_prefix", std::string()) ||
        !holdsOrAbsent(model, "end_of_word_suffix", std::string()) || !isNullOrAbsent(model, "dropout") ||
        !holdsOrAbsent(model, "ignore_merges", false)) {
        return "the byte-pair encoding has settings the runtime does not follow";
    }
    if (!isNullOrAbsent(tokenizer, "normalizer")) return "the tokenizer normalizes text, which the runtime would not";
    if (!tokenizer.contains("pre_tokenizer") || preTokenizerName(tokenizer["pre_tokenizer"]).empty()) {
        return "the tokenizer splits text in a way the runtime does not know";
    }
    if (!isType(tokenizer.value("decoder", nlohmann::json()), "ByteLevel")) return "the tokenizer is not byte-level";
    return std::nullopt;
}

// A vocabulary of the model's rows filled from a tokenizer whose settings the runtime follows, step
// by step; a step that fails answers false with `error` saying why.
class VocabularyTranslation final {
public:
    VocabularyTranslation(const nlohmann::json& tokenizer, int64_t vocabularySize, std::string* error)
        : tokenizer_(tokenizer), model_(tokenizer["model"]), vocabularySize_(vocabularySize), error_(error), filled_(static_cast<size_t>(vocabularySize), false) {
        vocabulary_.model = "gpt2";
        vocabulary_.preTokenizer = preTokenizerName(tokenizer["pre_tokenizer"]);
        vocabulary_.tokens.assign(static_cast<size_t>(vocabularySize), std::string());
        vocabulary_.types.assign(static_cast<size_t>(vocabularySize), GgufTokenType::unused);
    }

    // The vocabulary, the added tokens over it, and a name for every row no token names.
    bool placeTokens() {
        if (!model_.contains("vocab") || !model_["vocab"].is_object()) return refuse("the tokenizer has no vocabulary");
        for (const auto& [text, id] : model_["vocab"].items()) {
            if (!place(text, id, GgufTokenType::normal, false)) return false;
        }
        if (const auto added = tokenizer_.find("added_tokens"); added != tokenizer_.end() && !added->is_null()) {
            if (!added->is_array()) return refuse("the added tokens are not a list");
            for (const nlohmann::json& token : *added) {
                if (!token.is_object() || !token.contains("content") || !token["content"].is_string() || !token.contains("id")) {
                    return refuse("an added token lacks its text or id");
                }
                const bool special = token.value("special", false);
                if (!place(token["content"].get<std::string>(), token["id"], special ? GgufTokenType::control : GgufTokenType::userDefined,
                           true)) {
                    return false;
                }
            }
        }
        // Rows of the embedding that no token names (a vocabulary padded to a round size).
        for (size_t index = 0; index < filled_.size(); ++index) {
            if (!filled_[index]) vocabulary_.tokens[index] = "[PAD" + std::to_string(index) + "]";
        }
        return true;
    }

    bool placeMerges() {
        if (!model_.contains("merges") || !model_["merges"].is_array()) return refuse("the tokenizer has no merges");
        vocabulary_.merges.reserve(model_["merges"].size());
        for (const nlohmann::json& merge : model_["merges"]) {
            std::string first, second;
            if (merge.is_string()) {
                const std::string& text = merge.get_ref<const std::string&>();
                const size_t space = text.find(' ', 1);
                if (space == std::string::npos) return refuse("a merge is not two tokens");
                first = text.substr(0, space);
                second = text.substr(space + 1);
            } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
                first = merge[0].get<std::string>();
                second = merge[1].get<std::string>();
            } else {
                return refuse("a merge is not two tokens");
            }
            if (first.empty() || second.empty() || first.find(' ') != std::string::npos || second.find(' ') != std::string::npos ||
                !ids_.contains(first) || !ids_.contains(second) || !ids_.contains(first + second)) {
                return refuse("the merge \"" + first + " " + second + "\" joins tokens the vocabulary does not hold");
            }
            vocabulary_.merges.push_back(first + " " + second);
        }
        return true;
    }

    // Special tokens: as tokenizer_config.json names them, else as config.json numbers them.
    bool placeSpecialTokens(const nlohmann::json& tokenizerConfig, const nlohmann::json& config) {
        struct Special {
            const char* name;
            const char* idKey;
            std::optional<uint32_t>* slot;
        };
        for (const Special& special : {Special{"bos_token", "bos_token_id", &vocabulary_.beginToken},
                                       Special{"eos_token", "eos_token_id", &vocabulary_.endToken},
                                       Special{"unk_token", nullptr, &vocabulary_.unknownToken},
                                       Special{"pad_token", "pad_token_id", &vocabulary_.paddingToken}}) {
            if (const std::optional<std::string> text = namedToken(tokenizerConfig, special.name)) {
                const auto found = ids_.find(*text);
                if (found == ids_.end()) {
                    return fail(error_, "tokenizer_config.json: its " + std::string(special.name) + " \"" + *text + "\" is not a token");
                }
                *special.slot = found->second;
            } else if (special.idKey) {
                if (const auto id = configuredId(config, special.idKey); id && *id < vocabularySize_) *special.slot = id;
            }
        }
        return true;
    }

    // Whether a start or end token is added around the text: as the configuration says, else as
    // the post-processor's template does.
    bool placeAddedEnds(const nlohmann::json& tokenizerConfig) {
        std::optional<bool> addsBegin, addsEnd;
        if (tokenizerConfig.contains("add_bos_token") && tokenizerConfig["add_bos_token"].is_boolean()) addsBegin = tokenizerConfig["add_bos_token"].get<bool>();
        if (tokenizerConfig.contains("add_eos_token") && tokenizerConfig["add_eos_token"].is_boolean()) addsEnd = tokenizerConfig["add_eos_token"].get<bool>();
        const nlohmann::json post = tokenizer_.value("post_processor", nlohmann::json());
        if (isType(post, "TemplateProcessing") && post.contains("single") && post["single"].is_array() && !post["single"].empty()) {
            const nlohmann::json& single = post["single"];
            if (!addsBegin) addsBegin = single.front().is_object() && single.front().contains("SpecialToken");
            if (!addsEnd) addsEnd = single.back().is_object() && single.back().contains("SpecialToken");
        } else if (!post.is_null() && !isType(post, "ByteLevel")) {
            return refuse("the tokenizer's post-processing is not one the runtime follows");
        }
        vocabulary_.addsBeginToken = addsBegin.value_or(false);
        vocabulary_.addsEndToken = addsEnd.value_or(false);
        if ((vocabulary_.addsBeginToken && !vocabulary_.beginToken) || (vocabulary_.addsEndToken && !vocabulary_.endToken)) {
            return refuse("the tokenizer adds a start or end token it does not name");
        }
        return true;
    }

    GgufVocabulary take() { return std::move(vocabulary_); }

private:
    bool refuse(std::string message) { return fail(error_, "tokenizer.json: " + std::move(message)); }

    bool place(const std::string& text, const nlohmann::json& id, GgufTokenType type, bool replaces) {
        if (!id.is_number_unsigned() || id.get<uint64_t>() >= static_cast<uint64_t>(vocabularySize_)) {
            return fail(error_, "tokenizer.json: the token \"" + text + "\" has an id outside the model's " +
                                    std::to_string(vocabularySize_) + " tokens");
        }
        const auto index = id.get<size_t>();
        if (text.empty()) return fail(error_, "tokenizer.json: token " + std::to_string(index) + " is empty");
        if (filled_[index] && !(replaces && vocabulary_.tokens[index] == text)) {
            return fail(error_, "tokenizer.json: two tokens have the id " + std::to_string(index));
        }
        if (auto [at, inserted] = ids_.emplace(text, static_cast<uint32_t>(index)); !inserted && at->second != index) {
            return fail(error_, "tokenizer.json: the token \"" + text + "\" has two ids");
        }
        vocabulary_.tokens[index] = text;
        vocabulary_.types[index] = type;
        filled_[index] = true;
        return true;
    }

    const nlohmann::json& tokenizer_;
    const nlohmann::json& model_;
    int64_t vocabularySize_;
    std::string* error_;
    GgufVocabulary vocabulary_;
    std::vector<bool> filled_;
    std::unordered_map<std::string, uint32_t> ids_;
};

}  // namespace

std::optional<GgufVocabulary> translateHubTokenizer(const nlohmann::json& tokenizer, const nlohmann::json& tokenizerConfig,
                                                    const nlohmann::json& config, int64_t vocabularySize, std::string* error) {
    if (!tokenizer.is_object() || !tokenizer.contains("model") || !tokenizer["model"].is_object()) {
        fail(error, "tokenizer.json: not a tokenizer");
        return std::nullopt;
    }
    if (!tokenizerConfig.is_object()) {
        fail(error, "tokenizer_config.json is not a JSON object");
        return std::nullopt;
    }
    if (auto unfollowed = unfollowedSetting(tokenizer)) {
        fail(error, "tokenizer.json: " + *unfollowed);
        return std::nullopt;
    }
    VocabularyTranslation translation(tokenizer, vocabularySize, error);
    if (!translation.placeTokens() || !translation.placeMerges() || !translation.placeSpecialTokens(tokenizerConfig, config) ||
        !translation.placeAddedEnds(tokenizerConfig)) {
        return std::nullopt;
    }
    return translation.take();
}

}  // namespace corvaline::model
