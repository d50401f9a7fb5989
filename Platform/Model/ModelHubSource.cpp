#include "Platform/Model/ModelHubSource.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "Platform/Core/JSONText.h"

namespace corvaline {

namespace {

constexpr std::string_view defaultEndpoint = "https://huggingface.co";

bool isNamePart(std::string_view part) {
    if (part.empty() || part.size() > 96 || part.front() == '.' || part.front() == '-') return false;
    if (part.find("..") != std::string_view::npos || part.find("--") != std::string_view::npos) return false;
    for (char c : part) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

bool isRevision(std::string_view revision) {
    if (revision.empty() || revision.size() > 255 || revision.front() == '/' || revision.back() == '/') return false;
    for (char c : revision) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == '/';
        if (!plain) return false;
    }
    size_t start = 0;
    while (start <= revision.size()) {
        const size_t end = std::min(revision.find('/', start), revision.size());
        const std::string_view part = revision.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string encodedRevision(std::string_view revision) {
    std::string encoded;
    for (char c : revision) {
        if (c == '/') {
            encoded += "%2F";
        } else {
            encoded.push_back(c);
        }
    }
    return encoded;
}

const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::optional<ModelHubSource> ModelHubSource::make(std::string repository, std::string revision,
                                                   std::vector<ModelHubFilePin> pins) {
    const size_t slash = repository.find('/');
    if (slash == std::string::npos || !isNamePart(std::string_view(repository).substr(0, slash)) ||
        !isNamePart(std::string_view(repository).substr(slash + 1)) || !isRevision(revision)) {
        return std::nullopt;
    }
    if (!pins.empty() && !isCommit(revision)) return std::nullopt;
    for (const ModelHubFilePin& pin : pins) {
        if (!isNamePart(pin.name) || !isDigest(pin.sha256)) return std::nullopt;
    }
    ModelHubSource source;
    source.repository_ = std::move(repository);
    source.revision_ = std::move(revision);
    source.pins_ = std::move(pins);
    return source;
}

const ModelHubSource& ModelHubSource::standard() {
    // Apache-2.0; 362 million parameters; chosen on the keystroke benchmark over SmolLM2-135M (and
    // its instruction-tuned twin), gpt2 and distilgpt2. The small files' digests were taken from
    // their bytes at this commit, the weights' from the hub's large-file store.
    static const ModelHubSource source = *make(
        "HuggingFaceTB/SmolLM2-360M", "f8027fd0eaeea54caa13c31d31b9fdc459c38b49",
        {ModelHubFilePin{.name = "config.json",
                         .size = 689,
                         .sha256 = "34f7801487078de7e434e19162c497e5cc6ff397080e40e8586627cb68a5168a"},
         ModelHubFilePin{.name = "tokenizer.json",
                         .size = 2104556,
                         .sha256 = "9ca9acddb6525a194ec8ac7a87f24fbba7232a9a15ffa1af0c1224fcd888e47c"},
         ModelHubFilePin{.name = "tokenizer_config.json",
                         .size = 3658,
                         .sha256 = "4bb9af56a342753d39374f4016a16574cab299fe088e896f425ce3c433f61424"},
         ModelHubFilePin{.name = "model.safetensors",
                         .size = 723674912,
                         .sha256 = "7aaff6661428bed033abba9522bec81938678642cca3181fe752b6ca9e1e540f"}});
    return source;
}

std::string ModelHubSource::endpoint() {
    std::string value = nonEmptyVariable("HF_ENDPOINT") ? std::string(std::getenv("HF_ENDPOINT")) : std::string(defaultEndpoint);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

std::optional<std::string> ModelHubSource::token() {
    if (const char* value = nonEmptyVariable("HF_TOKEN")) return std::string(value);
    if (const char* value = nonEmptyVariable("HUGGING_FACE_HUB_TOKEN")) return std::string(value);
    return std::nullopt;
}

bool ModelHubSource::isCommit(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string ModelHubSource::releaseName() const {
    std::string name = repository_;
    name.replace(name.find('/'), 1, "--");
    return name;
}

std::string ModelHubSource::fileURL(const std::string& endpoint, std::string_view revision, std::string_view file) const {
    return endpoint + "/" + repository_ + "/resolve/" + encodedRevision(revision) + "/" + std::string(file);
}

std::string ModelHubSource::revisionInfoURL(const std::string& endpoint) const {
    return endpoint + "/api/models/" + repository_ + "/revision/" + encodedRevision(revision_);
}

std::optional<std::string> ModelHubSource::pinnedManifestJSON(const std::string& endpoint) const {
    if (pins_.empty()) return std::nullopt;
    nlohmann::json files = nlohmann::json::array();
    for (const ModelHubFilePin& pin : pins_) {
        files.push_back(
            {{"name", pin.name}, {"url", fileURL(endpoint, revision_, pin.name)}, {"size", pin.size}, {"sha256", pin.sha256}});
    }
    return jsontext::dump({{"name", releaseName()}, {"version", revision_}, {"files", files}}, 2);
}

}  // namespace corvaline
