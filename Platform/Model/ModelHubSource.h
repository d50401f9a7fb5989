#pragma once

// A causal language model published on a model hub, named the way the hub names it:
//
//     {"hub": "HuggingFaceTB/SmolLM2-360M", "revision": "f8027fd0eaeea54caa13c31d31b9fdc459c38b49"}
//
// Its files are fetched from `<endpoint>/<repository>/resolve/<commit>/<file>`: config.json,
// tokenizer.json, tokenizer_config.json and the safetensors weights (one model.safetensors, or
// the shards that model.safetensors.index.json lists). The endpoint and the token are the ones
// the hub's own clients honour: HF_ENDPOINT (default https://huggingface.co), and HF_TOKEN (or
// its older name HUGGING_FACE_HUB_TOKEN), sent as a bearer token to that endpoint only.
//
// How each file is verified, by its size and SHA-256 in every case:
// - a source with pins (the default model) names every file with its size and SHA-256, at a
//   commit: nothing about the files is taken from the network;
// - otherwise the revision is resolved to its commit once, and every file is fetched at that
//   commit. A weights file stored in the hub's large-file store carries its SHA-256 and size
//   in the answer's ETag (X-Linked-Etag and X-Linked-Size where the hub redirects), and is
//   checked against them; a small file carries its git blob id instead: it is fetched, checked
//   against that id and its size, and its SHA-256 is taken then. The release found that way is
//   kept beside its files, so later starts need no network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct ModelHubFilePin {
    std::string name{};
    uint64_t size = 0;
    // Lower-case hexadecimal, 64 digits.
    std::string sha256{};

    bool operator==(const ModelHubFilePin&) const = default;
};

class ModelHubSource final {
public:
    // Absent when `repository` is not "owner/name" of letters, digits, '.', '-' and '_' (no
    // leading '.' or '-', no ".." or "--"), or `revision` is empty or not of letters, digits,
    // '.', '-', '_' and '/' without a ".." part. `pins` need a commit as the revision.
    static std::optional<ModelHubSource> make(std::string repository, std::string revision = "main",
                                              std::vector<ModelHubFilePin> pins = {});

    // The model that serves by default, pinned to a commit and to every file's digest.
    static const ModelHubSource& standard();

    // HF_ENDPOINT without its trailing slashes, or https://huggingface.co.
    static std::string endpoint();
    // HF_TOKEN, else HUGGING_FACE_HUB_TOKEN; absent when neither is set or both are empty.
    static std::optional<std::string> token();
    // Whether `text` is a full commit id: 40 lower-case hexadecimal digits.
    static bool isCommit(std::string_view text);

    const std::string& repository() const { return repository_; }
    const std::string& revision() const { return revision_; }
    const std::vector<ModelHubFilePin>& pins() const { return pins_; }

    // The name of its releases in the model cache: "owner--name".
    std::string releaseName() const;
    // `<endpoint>/<repository>/resolve/<revision>/<file>`, the revision percent-encoded.
    std::string fileURL(const std::string& endpoint, std::string_view revision, std::string_view file) const;
    // `<endpoint>/api/models/<repository>/revision/<revision>`.
    std::string revisionInfoURL(const std::string& endpoint) const;
    // The release of the pinned files; absent without pins.
    std::optional<std::string> pinnedManifestJSON(const std::string& endpoint) const;

    bool operator==(const ModelHubSource&) const = default;

private:
    ModelHubSource() = default;
    std::string repository_;
    std::string revision_;
    std::vector<ModelHubFilePin> pins_;
};

}  // namespace corvaline
