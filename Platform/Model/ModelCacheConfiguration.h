#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Model/ModelHubSource.h"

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
// its speaker's label, "...\n\nMe: ") has bars of its own where `chatTurn` gives them. The
// standard stop is the one chosen for the standard transformer on the keystroke benchmark's
// tuning half; model.json's "stop" replaces it, each bar it leaves out falling back as above:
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

    // SmolLM2-360M's, tuned on a quarter of the tuning half's mail replies and on all its chat
    // turns, as the backend shows whole words: the most keystrokes saved at a precision of 75% or
    // more and at most 2.8 wrong suggestions per 100 characters (3 is the limit; the rest is the
    // margin a held-out text needs).
    static ModelGenerationStop standard() {
        return {.minimumTokenProbability = 0.65,
                .maximumEntropyNats = 3.0,
                .minimumCompletionShare = 0.80,
                .minimumShortCompletionShare = 0.60,
                .minimumOpeningProbability = 0.90,
                .chatTurn = ModelGenerationBars{.minimumTokenProbability = 0.75,
                                                .maximumEntropyNats = 1.5,
                                                .minimumCompletionShare = 0.70,
                                                .minimumShortCompletionShare = 0.40,
                                                .minimumOpeningProbability = 0.65}};
    }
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
// $XDG_DATA_HOME/corvaline/models/<name>/<version>/ and releases the default model of the hub
// (ModelHubSource::standard()), unless the person chose another in
// $XDG_CONFIG_HOME/corvaline/model.json:
//
//     {"hub": "HuggingFaceTB/SmolLM2-360M", "revision": "main"}      (see ModelHubSource)
//     {"embedded": true}                                              (the installed US English trigram model alone)
//     {"gguf": "/home/me/models/small.gguf"}
//     {"gguf": {"url": "https://example.org/small.gguf", "size": 397807936, "sha256": "<64 hex digits>"}}
//
// (a local file is read as a GGUF model and hashed once for each state of it, never on the main
// thread, and one that is no GGUF model is refused before anything copies it; a URL is fetched
// and verified like every model file; "stop" may change the GGUF model's confidence stop, see
// ModelGenerationStop).
// No file, or one that names no model: the hub's default. A setting that cannot be used: the
// embedded model. A release of the hub or of a GGUF keeps the embedded model as its fallback: it
// is fetched first and serves whenever the chosen model cannot (before it is installed, without
// a network, when the hub refuses it). The setting is only ever read; removing it switches back,
// and every release stays in the cache.
struct ModelCacheConfiguration {
    std::string modelsDirectory{};
    std::string manifestJSON{};
    // The release that serves when this one cannot; empty when there is none.
    std::string fallbackManifestJSON{};
    // For a GGUF release, and for a model of the hub.
    ModelGenerationStop generationStop = ModelGenerationStop::standard();
    // A model of the hub: `manifestJSON` is then the release of its files, empty until the
    // hub has been asked for them (see ModelHubSource).
    std::optional<ModelHubSource> hubSource{};

    static ModelCacheConfiguration standard();
    // A model of the hub, with the embedded model as its fallback.
    static ModelCacheConfiguration forHubModel(ModelHubSource source, std::string modelsDirectory,
                                               ModelGenerationStop stop = ModelGenerationStop::standard());
    static ModelInfo primaryModel();
    // $XDG_DATA_HOME/corvaline/models, or ~/.local/share/corvaline/models without it.
    static std::string standardModelsDirectory();
    static std::string_view standardManifestJSON();
    // The name of the embedded model's release ("english-trigram").
    static std::string_view embeddedModelName();

    // $XDG_CONFIG_HOME/corvaline/model.json, or ~/.config/corvaline/model.json without it.
    static std::string modelChoicePath();
    struct ModelChoice {
        // The chosen release's manifest (a GGUF), or the chosen model of the hub; neither: the
        // hub's default, or the embedded model when `embedded` is set.
        std::optional<std::string> manifestJSON{};
        std::optional<ModelHubSource> hubSource{};
        bool embedded = false;
        // Why the setting was not taken, when it names a model that cannot be used.
        std::optional<std::string> problem{};
        ModelGenerationStop generationStop = ModelGenerationStop::standard();
    };
    // A local file's digest (or why it is no GGUF model) is taken once for each state of the file
    // and kept beside the model cache; `inTheBackground` never reads the file on the calling
    // thread: a digest not yet known is taken on a queue, and the choice is refused with a
    // problem that says so until then, or that says why the digest could not be kept.
    enum class DigestTiming { now,
                              inTheBackground };
    static ModelChoice readModelChoice(const std::string& path);
    static ModelChoice readModelChoice(const std::string& path, DigestTiming timing);
    // How many local digests this process has taken; forgetting them is a new process's view.
    static uint64_t localDigestsTakenForTesting();
    static void forgetLocalDigestsForTesting();

    // A chosen model that cannot be used, or a model cache that cannot keep what it learned, is
    // reported once per process (the same message is never repeated): on standard error, or to
    // the sink a test installs.
    static void reportModelProblem(const std::string& message);
    // The last problem reported in this process: why the embedded model serves, when it does.
    static std::optional<std::string> lastModelProblem();
    static void setModelProblemSinkForTesting(std::function<void(const std::string&)> sink);

    bool operator==(const ModelCacheConfiguration&) const = default;
};

}  // namespace corvaline
