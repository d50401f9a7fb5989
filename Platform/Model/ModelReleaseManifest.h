#pragma once

// A model release: a name, a version, the kind of model it is and the files that make it up, each
// with where to fetch it, its size and its SHA-256. Decoded from JSON:
//
//     {"name": "english-trigram", "version": "en-us-5prealpha",
//      "files": [{"name": "en-us.lm.bin", "url": "file:///usr/share/pocketsphinx/model/en-us/en-us.lm.bin",
//                 "size": 27114385, "sha256": "db21…"}]}
//
// "kind" is "trigram" (the embedded n-gram engine's binary trie; the default when absent) or
// "gguf" (a transformer model in one GGUF file, run by llama.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

enum class ModelReleaseKind {
    trigram,
    gguf,
};

std::string_view name(ModelReleaseKind kind);

struct ModelReleaseFile {
    // A single plain file name inside the release's directory.
    std::string name{};
    // https, file, or http to a loopback host only.
    std::string url{};
    uint64_t size = 0;
    // Lower-case hexadecimal, 64 digits.
    std::string sha256{};

    bool operator==(const ModelReleaseFile&) const = default;
};

class ModelReleaseManifest final {
public:
    // Absent when the text is not a valid manifest; `error` then says why. The sizes of its
    // files add up to at most the largest signed 64-bit count.
    static std::optional<ModelReleaseManifest> decode(std::string_view json, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    const std::string& version() const { return version_; }
    ModelReleaseKind kind() const { return kind_; }
    // At least one; the first is the language model's database.
    const std::vector<ModelReleaseFile>& files() const { return files_; }
    uint64_t totalSize() const;

    // A name that stays inside the directory it is joined to: not empty, not "." or "..", no
    // separator, no control character, no leading dot.
    static bool isPlainName(std::string_view name);

    bool operator==(const ModelReleaseManifest&) const = default;

private:
    ModelReleaseManifest() = default;
    std::string name_;
    std::string version_;
    ModelReleaseKind kind_ = ModelReleaseKind::trigram;
    std::vector<ModelReleaseFile> files_;
};

}  // namespace corvaline
