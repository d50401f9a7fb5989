#include "Platform/Model/ModelReleaseManifest.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <set>

#include "Platform/Core/JSONText.h"
#include "Platform/Network/NetworkURLPolicy.h"

namespace corvaline {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool readString(const nlohmann::json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::string_view name(ModelReleaseKind kind) {
    switch (kind) {
        case ModelReleaseKind::trigram: return "trigram";
        case ModelReleaseKind::gguf: return "gguf";
    }
    return "trigram";
}

bool ModelReleaseManifest::isPlainName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

uint64_t ModelReleaseManifest::totalSize() const {
    uint64_t total = 0;
    for (const ModelReleaseFile& file : files_) total += file.size;
    return total;
}

std::optional<ModelReleaseManifest> ModelReleaseManifest::decode(std::string_view json, std::string* error) {
    const nlohmann::json document = jsontext::parse(json);
    if (document.is_discarded() || !document.is_object()) {
        fail(error, "The manifest is not a JSON object");
        return std::nullopt;
    }
    ModelReleaseManifest manifest;
    if (!readString(document, "name", manifest.name_) || !isPlainName(manifest.name_)) {
        fail(error, "The manifest's name is missing or not a plain name");
        return std::nullopt;
    }
    if (!readString(document, "version", manifest.version_) || !isPlainName(manifest.version_)) {
        fail(error, "The manifest's version is missing or not a plain name");
        return std::nullopt;
    }
    if (auto kind = document.find("kind"); kind != document.end()) {
        if (kind->is_string() && kind->get<std::string>() == "gguf") {
            manifest.kind_ = ModelReleaseKind::gguf;
        } else if (!kind->is_string() || kind->get<std::string>() != "trigram") {
            fail(error, "The manifest's kind is not \"trigram\" or \"gguf\"");
            return std::nullopt;
        }
    }
    auto files = document.find("files");
    if (files == document.end() || !files->is_array() || files->empty()) {
        fail(error, "The manifest lists no files");
        return std::nullopt;
    }
    std::set<std::string> names;
    uint64_t total = 0;
    for (const nlohmann::json& entry : *files) {
        ModelReleaseFile file;
        if (!entry.is_object() || !readString(entry, "name", file.name) || !isPlainName(file.name)) {
            fail(error, "A file name of the manifest is missing or not a plain name");
            return std::nullopt;
        }
        // Our own working names in the release directory are never a release file.
        if (file.name.size() > 8 && file.name.ends_with(".partial")) {
            fail(error, "A file name of the manifest is reserved: " + file.name);
            return std::nullopt;
        }
        if (!names.insert(file.name).second) {
            fail(error, "The manifest lists a file twice: " + file.name);
            return std::nullopt;
        }
        if (!readString(entry, "url", file.url) || !NetworkURLPolicy::allows(file.url)) {
            fail(error, "The address of " + file.name + " is missing or not allowed");
            return std::nullopt;
        }
        auto size = entry.find("size");
        if (size == entry.end() || !size->is_number_unsigned()) {
            fail(error, "The size of " + file.name + " is missing or not a whole number");
            return std::nullopt;
        }
        file.size = size->get<uint64_t>();
        // Sizes are counted and shown as signed 64-bit byte counts: the sum must fit one.
        if (file.size > uint64_t(std::numeric_limits<int64_t>::max()) - total) {
            fail(error, "The files of the manifest are larger than a release can be");
            return std::nullopt;
        }
        total += file.size;
        if (!readString(entry, "sha256", file.sha256) || !isLowerHexDigest(file.sha256)) {
            fail(error, "The SHA-256 of " + file.name + " is missing or malformed");
            return std::nullopt;
        }
        manifest.files_.push_back(std::move(file));
    }
    return manifest;
}

}  // namespace corvaline
