#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// When a GGUF model's run stops before the token it chose. Each token is held to a bar by what the
// writer had typed: the first token after the white space they typed (which must begin with it)
// to `minimumOpeningProbability`; a token that completes the word they are typing, by its share
// among the tokens that agree with the word, to `minimumShortCompletionShare` (up to three
// letters typed) or `minimumCompletionShare` (four or more); any other token, chosen freely, by
// its probability to `minimumTokenProbability`, which also serves where another bar is absent
// (a short completion falls back on the completion's first). A token whose distribution's
// entropy is above `maximumEntropyNats`, or a free choice whose two best logits are less than
// `minimumLogitMargin` apart, stops the run too. A token shown together with tokens before it
// that showed nothing (the typed word spelt again, the first bytes of a character) is judged by
// its own kind's bar on the least sure of their facts. A chat turn (the prompt lays the draft out after
// its speaker's label, "...\n\nMe: ") has bars of its own where `chatTurn` gives them. model.json
// may change each:
//
//     {"gguf": "/home/me/models/small.gguf", "stop": {"minimumTokenProbability": 0.2, "maximumEntropyNats": 4,
//                                                      "chatTurn": {"minimumTokenProbability": 0.5}}}
struct ModelGenerationBars {
    double minimumTokenProbability = 0.3;
    double maximumEntropyNats = std::numeric_limits<double>::infinity();
    double minimumLogitMargin = 0;
    std::optional<double> minimumCompletionShare{};
    std::optional<double> minimumShortCompletionShare{};
    std::optional<double> minimumOpeningProbability{};

    bool operator==(const ModelGenerationBars&) const = default;
};

struct ModelGenerationStop {
    double minimumTokenProbability = 0.3;
    double maximumEntropyNats = std::numeric_limits<double>::infinity();
    double minimumLogitMargin = 0;
    std::optional<double> minimumCompletionShare{};
    std::optional<double> minimumShortCompletionShare{};
    std::optional<double> minimumOpeningProbability{};
    std::optional<ModelGenerationBars> chatTurn{};

    // The bars a run is held to.
    ModelGenerationBars bars(bool inChatTurn) const {
        if (inChatTurn && chatTurn) return *chatTurn;
        return {minimumTokenProbability, maximumEntropyNats, minimumLogitMargin,
                minimumCompletionShare, minimumShortCompletionShare, minimumOpeningProbability};
    }
    bool operator==(const ModelGenerationStop&) const = default;
};

struct ModelInfo {
    std::string name{};
    double sizeGigabytes = 0;

    bool operator==(const ModelInfo&) const = default;
};

// Where models live and which release is the model: the standard configuration keeps them under
// $XDG_DATA_HOME/corvaline/models/<name>/<version>/ and releases the installed US English trigram
// model, unless the person chose a GGUF model in $XDG_CONFIG_HOME/corvaline/model.json:
//
//     {"gguf": "/home/me/models/small.gguf"}
//     {"gguf": {"url": "https://example.org/small.gguf", "size": 397807936, "sha256": "<64 hex digits>"}}
//
// (a local file is hashed once for each state of it, never on the main thread; a URL is fetched
// and verified like every model file; "stop" may change the GGUF model's confidence stop, see
// ModelGenerationStop).
// No file, or one without "gguf": the embedded default. A chosen release keeps the default as
// its fallback: it is fetched with it and serves whenever the chosen model cannot. The setting
// is only ever read; removing it switches back, and both releases stay in the cache.
struct ModelCacheConfiguration {
    std::string modelsDirectory{};
    std::string manifestJSON{};
    // The release that serves when this one cannot; empty when there is none.
    std::string fallbackManifestJSON{};
    // For a GGUF release.
    ModelGenerationStop generationStop{};

    static ModelCacheConfiguration standard();
    static ModelInfo primaryModel();
    // $XDG_DATA_HOME/corvaline/models, or ~/.local/share/corvaline/models without it.
    static std::string standardModelsDirectory();
    static std::string_view standardManifestJSON();

    // $XDG_CONFIG_HOME/corvaline/model.json, or ~/.config/corvaline/model.json without it.
    static std::string modelChoicePath();
    struct ModelChoice {
        // The chosen release's manifest; absent: the embedded default.
        std::optional<std::string> manifestJSON{};
        // Why the setting was not taken, when it names a model that cannot be used.
        std::optional<std::string> problem{};
        ModelGenerationStop generationStop{};
    };
    // A local file's digest is taken once for each state of the file and kept beside the model
    // cache; `inTheBackground` never hashes on the calling thread: a digest not yet known is
    // taken on a queue, and the choice is refused with a problem that says so until then.
    enum class DigestTiming { now,
                              inTheBackground };
    static ModelChoice readModelChoice(const std::string& path);
    static ModelChoice readModelChoice(const std::string& path, DigestTiming timing);
    // How many local digests this process has taken; forgetting them is a new process's view.
    static uint64_t localDigestsTakenForTesting();
    static void forgetLocalDigestsForTesting();

    // A chosen model that cannot be used is reported once per process (the same message is never
    // repeated): on standard error, or to the sink a test installs.
    static void reportModelProblem(const std::string& message);
    static void setModelProblemSinkForTesting(std::function<void(const std::string&)> sink);

    bool operator==(const ModelCacheConfiguration&) const = default;
};

}  // namespace corvaline
