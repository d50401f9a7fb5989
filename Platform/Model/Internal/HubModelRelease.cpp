#include "Platform/Model/Internal/HubModelRelease.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/GgufModelProof.h"
#include "Platform/Model/Internal/HubModelConversion.h"
#include "Platform/Model/ModelReleaseStore.h"
#include "Platform/Network/NetworkTransport.h"

namespace corvaline::model {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view keptReleaseName = ".hub-release.json";
constexpr std::string_view preparedReleaseName = ".release.json";
constexpr std::string_view preparedName = "gguf";
constexpr std::string_view preparedVersion = "q8_0";
constexpr std::string_view preparedFileName = "model.gguf";
// The answers of the hub read here: a revision's file list, a small file, a shard index.
constexpr size_t maximumRecordBytes = size_t{1} << 20;
// A file without a SHA-256 of its own is fetched whole to be checked; past this it is refused.
constexpr size_t maximumSmallFileBytes = size_t{16} * 1024 * 1024;

fs::path releaseRoot(const std::string& modelsDirectory, const ModelHubSource& source) {
    return fs::path(modelsDirectory) / source.releaseName();
}

// A revision as one file name: its separators written as "%2F".
std::string revisionFileName(std::string_view revision) {
    std::string name;
    for (char c : revision) {
        if (c == '/') {
            name += "%2F";
        } else {
            name.push_back(c);
        }
    }
    return name;
}

std::string fileURL(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool isHex(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// An ETag's value without its weak marker and quotes.
std::string etagValue(std::string text) {
    if (text.starts_with("W/")) text.erase(0, 2);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

std::optional<uint64_t> byteCount(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// What the hub said about a refusal, fit to quote: one short line of printable text.
std::optional<std::string> hubMessage(const NetworkResponse& response) {
    std::string text;
    if (response.http) text = response.http->headers.value("X-Error-Message").value_or("");
    if (text.empty() && response.body.size() <= 300) text = response.body;
    std::string line;
    for (unsigned char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            line.push_back(' ');
        } else if (c >= 0x20 && c != 0x7f) {
            line.push_back(static_cast<char>(c));
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(line.begin());
    if (line.empty() || line.front() == '{' || line.front() == '<') return std::nullopt;
    return line.substr(0, 200);
}

// Why the hub refused a request, for the repository or for one of its files.
std::string refusal(const ModelHubSource& source, const NetworkResponse& response, const std::string* file) {
    const long status = response.http ? response.http->statusCode : 0;
    const std::string code = response.http ? response.http->headers.value("X-Error-Code").value_or("") : "";
    const bool hasToken = ModelHubSource::token().has_value();
    std::string reason;
    if (code == "GatedRepo") {
        reason = "the model is gated: accept its conditions on the hub and put a token in HF_TOKEN";
    } else if (code == "RevisionNotFound") {
        reason = "the hub has no revision \"" + source.revision() + "\" of it";
    } else if (code == "EntryNotFound" || (status == 404 && file)) {
        reason = "the hub has no file " + (file ? *file : std::string("of that name")) + " in it";
    } else if (code == "RepositoryNotFound" || status == 404) {
        reason = status == 401 && !hasToken ? "the hub has no model of that name, or it is private and needs a token in HF_TOKEN"
                                            : "the hub has no model of that name";
    } else if (status == 401) {
        reason = hasToken ? "the hub did not accept the token in HF_TOKEN" : "the hub refused it without a token in HF_TOKEN";
    } else if (status == 403) {
        reason = "the hub refused it";
    } else {
        reason = "the hub answered with status " + std::to_string(status);
    }
    reason += " (" + std::to_string(status);
    if (auto message = hubMessage(response)) reason += ": " + *message;
    return reason + ")";
}

std::string unreachable(const std::string& endpoint, const std::exception& error) {
    std::string why = error.what();
    if (why.ends_with(".")) why.pop_back();
    return "the hub at " + endpoint + " cannot be reached: " + why;
}

NetworkRequest hubRequest(std::string url, std::string method, std::chrono::milliseconds timeout) {
    NetworkHTTPHeaders headers = hubRequestHeaders(url);
    return NetworkRequest{.url = std::move(url), .method = std::move(method), .headers = std::move(headers), .timeout = timeout};
}

struct FileFacts {
    uint64_t size = 0;
    // Of a file in the large-file store.
    std::optional<std::string> sha256{};
    // Of a file kept in the repository itself.
    std::optional<std::string> gitBlobId{};
};

bool writeVerified(const fs::path& path, std::string_view bytes) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    if (fs::exists(fs::symlink_status(path, ignored))) fs::remove(path, ignored);
    return files::replaceFileAtomically(path, bytes, 0444);
}

// One resolution of a source's release: the revision's commit and files, then each file's size and
// digest as the hub gives them. Each step answers absent, or why the release cannot be had.
class HubReleaseResolution final {
public:
    HubReleaseResolution(ModelHubSource source, std::string modelsDirectory, NetworkTransport& transport)
        : source_(std::move(source)), modelsDirectory_(std::move(modelsDirectory)), transport_(transport) {}

    // The revision's commit and the repository's files.
    Async<std::optional<std::string>> readRevision();
    // Each file of the release in turn, the shards a weights index names among them.
    Async<std::optional<std::string>> describeFiles();
    // The release found, kept so that the next start knows it without asking again.
    HubResolution recordRelease() const;

private:
    Async<std::optional<std::string>> describeFile(std::string name);
    // The answer to a HEAD of the file; throws NetworkTransportError.
    Async<NetworkResponse> headOf(const std::string& name);
    // A small file is fetched now and checked against its git blob id; its SHA-256 is then
    // known, and it is put in place for the download to find.
    Async<std::optional<std::string>> fetchSmallFile(const std::string& name, FileFacts& facts);
    // The shards the index names, each a plain file beside it, added to the files to describe.
    std::optional<std::string> addShards(const std::string& indexBytes);

    const ModelHubSource source_;
    const std::string modelsDirectory_;
    const std::string endpoint_ = ModelHubSource::endpoint();
    NetworkTransport& transport_;
    std::string commit_;
    std::set<std::string> listed_;
    std::vector<std::string> names_;
    fs::path releaseDirectory_;
    nlohmann::json files_ = nlohmann::json::array();
};

Async<std::optional<std::string>> HubReleaseResolution::readRevision() {
    NetworkResponse info;
    try {
        info = co_await transport_.send(hubRequest(source_.revisionInfoURL(endpoint_), "GET", 30s));
    } catch (const NetworkTransportError& error) {
        co_return unreachable(endpoint_, error);
    }
    if (!info.http || info.http->statusCode != 200) co_return refusal(source_, info, nullptr);
    const nlohmann::json document = jsontext::parse(info.body);
    if (document.is_object()) {
        if (auto sha = document.find("sha"); sha != document.end() && sha->is_string()) commit_ = sha->get<std::string>();
        if (auto siblings = document.find("siblings"); siblings != document.end() && siblings->is_array()) {
            for (const auto& sibling : *siblings) {
                if (!sibling.is_object()) continue;
                auto name = sibling.find("rfilename");
                if (name != sibling.end() && name->is_string()) listed_.insert(name->get<std::string>());
            }
        }
    }
    if (!ModelHubSource::isCommit(commit_)) co_return "the hub's answer names no commit of it";

    for (const char* required : {"config.json", "tokenizer.json"}) {
        if (!listed_.contains(required)) co_return std::string("it has no ") + required + ": it is not a language model this app can run";
    }
    names_ = {"config.json", "tokenizer.json"};
    if (listed_.contains("tokenizer_config.json")) names_.emplace_back("tokenizer_config.json");
    const bool sharded = !listed_.contains("model.safetensors");
    if (sharded && !listed_.contains("model.safetensors.index.json")) {
        co_return "it has no safetensors weights: it is not a language model this app can run";
    }
    names_.emplace_back(sharded ? "model.safetensors.index.json" : "model.safetensors");
    releaseDirectory_ = releaseRoot(modelsDirectory_, source_) / commit_;
    co_return std::nullopt;
}

Async<std::optional<std::string>> HubReleaseResolution::describeFiles() {
    std::set<std::string> taken;
    for (size_t index = 0; index < names_.size(); ++index) {
        // A copy: describing an index adds its shards to the names.
        const std::string name = names_[index];
        if (!taken.insert(name).second) continue;
        std::optional<std::string> failure = co_await describeFile(name);
        if (failure) co_return failure;
    }
    co_return std::nullopt;
}

Async<std::optional<std::string>> HubReleaseResolution::describeFile(std::string name) {
    NetworkResponse head;
    try {
        head = co_await headOf(name);
    } catch (const NetworkTransportError& error) {
        co_return unreachable(endpoint_, error);
    }
    const long status = head.http ? head.http->statusCode : 0;
    if (status < 200 || status >= 400) co_return refusal(source_, head, &name);
    const NetworkHTTPHeaders& fields = head.http->headers;
    const std::string etag = etagValue(fields.value("X-Linked-Etag").value_or(fields.value("ETag").value_or("")));
    const auto size = byteCount(fields.value("X-Linked-Size").has_value() ? fields.value("X-Linked-Size")
                                                                          : fields.value("Content-Length"));
    if (!size) co_return "the hub gives no size for " + name;
    FileFacts facts{.size = *size};
    if (isHex(etag, 64)) {
        facts.sha256 = etag;
    } else if (isHex(etag, 40)) {
        facts.gitBlobId = etag;
    } else {
        co_return "the hub gives no digest for " + name;
    }
    if (facts.gitBlobId) {
        std::optional<std::string> failure = co_await fetchSmallFile(name, facts);
        if (failure) co_return failure;
    }
    files_.push_back({{"name", name},
                      {"url", source_.fileURL(endpoint_, commit_, name)},
                      {"size", facts.size},
                      {"sha256", *facts.sha256}});
    co_return std::nullopt;
}

// The size and digest come from the answer's header fields: the hub's own redirect to its store
// carries them as X-Linked-*; a relative redirect (a renamed repository) is followed.
Async<NetworkResponse> HubReleaseResolution::headOf(const std::string& name) {
    std::string url = source_.fileURL(endpoint_, commit_, name);
    for (int hop = 0;; ++hop) {
        NetworkResponse head = co_await transport_.send(hubRequest(url, "HEAD", 30s));
        const long status = head.http ? head.http->statusCode : 0;
        const auto location = head.http ? head.http->headers.value("Location") : std::nullopt;
        const bool linked = head.http && head.http->headers.value("X-Linked-Etag").has_value();
        if (status >= 300 && status < 400 && !linked && location && location->starts_with("/") && hop < 3) {
            url = endpoint_ + *location;
            continue;
        }
        co_return head;
    }
}

Async<std::optional<std::string>> HubReleaseResolution::fetchSmallFile(const std::string& name, FileFacts& facts) {
    if (facts.size > maximumSmallFileBytes) co_return "the hub gives no SHA-256 for " + name + ", and it is too large to check";
    NetworkResponse body;
    try {
        body = co_await transport_.send(hubRequest(source_.fileURL(endpoint_, commit_, name), "GET", 120s));
    } catch (const NetworkTransportError& error) {
        co_return unreachable(endpoint_, error);
    }
    if (!body.http || body.http->statusCode != 200) co_return refusal(source_, body, &name);
    if (body.body.size() != facts.size || gitBlobIdOfBytes(body.body) != facts.gitBlobId) {
        co_return "the hub's " + name + " does not match its digest";
    }
    facts.sha256 = sha256OfBytes(body.body);
    if (!facts.sha256) co_return "the digest of " + name + " could not be taken";
    if (name == "model.safetensors.index.json") {
        if (auto failure = addShards(body.body)) co_return failure;
    }
    if (!writeVerified(releaseDirectory_ / name, body.body)) co_return "the file " + name + " could not be put in place";
    co_return std::nullopt;
}

std::optional<std::string> HubReleaseResolution::addShards(const std::string& indexBytes) {
    const nlohmann::json index = jsontext::parse(indexBytes);
    const auto map = index.is_object() ? index.find("weight_map") : index.end();
    if (!index.is_object() || map == index.end() || !map->is_object()) return "its model.safetensors.index.json lists no weights";
    std::set<std::string> shards;
    for (const auto& [tensor, shard] : map->items()) {
        if (!shard.is_string()) return "its model.safetensors.index.json is malformed";
        const std::string shardName = shard.get<std::string>();
        if (!ModelReleaseManifest::isPlainName(shardName) || !shardName.ends_with(".safetensors") || !listed_.contains(shardName)) {
            return "its weights index names a file it does not have: " + shardName;
        }
        shards.insert(shardName);
    }
    if (shards.empty()) return "its model.safetensors.index.json lists no weights";
    names_.insert(names_.end(), shards.begin(), shards.end());
    return std::nullopt;
}

HubResolution HubReleaseResolution::recordRelease() const {
    const std::string manifestJSON =
        jsontext::dump({{"name", source_.releaseName()}, {"version", commit_}, {"files", files_}}, 2);
    std::string invalid;
    if (!ModelReleaseManifest::decode(manifestJSON, &invalid)) return HubResolution{.failure = invalid};
    const fs::path root = releaseRoot(modelsDirectory_, source_);
    if (!files::replaceFileAtomically(releaseDirectory_ / keptReleaseName, manifestJSON, 0644) ||
        (!ModelHubSource::isCommit(source_.revision()) &&
         !files::replaceFileAtomically(root / "refs" / revisionFileName(source_.revision()), commit_ + "\n", 0644))) {
        return HubResolution{.failure = "the release found could not be recorded in " + root.string()};
    }
    return HubResolution{.manifestJSON = manifestJSON};
}

Locked<HubModelPreparationSteps>& preparationSteps() {
    static auto* steps = new Locked<HubModelPreparationSteps>();
    return *steps;
}

}  // namespace

NetworkHTTPHeaders hubRequestHeaders(const std::string& url) {
    NetworkHTTPHeaders headers;
    const std::string endpoint = ModelHubSource::endpoint();
    if (!url.starts_with(endpoint + "/")) return headers;
    if (auto token = ModelHubSource::token()) headers.setValue("Authorization", "Bearer " + *token);
    return headers;
}

std::optional<std::string> knownHubManifestJSON(const std::string& modelsDirectory, const ModelHubSource& source) {
    if (auto pinned = source.pinnedManifestJSON(ModelHubSource::endpoint())) return pinned;
    const fs::path root = releaseRoot(modelsDirectory, source);
    std::string commit = source.revision();
    if (!ModelHubSource::isCommit(commit)) {
        const files::RegularFileRead ref = files::readRegularFile(root / "refs" / revisionFileName(commit), {.maxBytes = 64});
        if (ref.outcome != files::RegularFileRead::Outcome::read) return std::nullopt;
        commit = ref.bytes.substr(0, ref.bytes.find_first_of("\r\n"));
        if (!ModelHubSource::isCommit(commit)) return std::nullopt;
    }
    const files::RegularFileRead kept =
        files::readRegularFile(root / commit / keptReleaseName, {.maxBytes = maximumRecordBytes});
    if (kept.outcome != files::RegularFileRead::Outcome::read) return std::nullopt;
    auto manifest = ModelReleaseManifest::decode(kept.bytes);
    if (!manifest || manifest->name() != source.releaseName() || manifest->version() != commit) return std::nullopt;
    return kept.bytes;
}

Async<HubResolution> resolveHubRelease(ModelHubSource source, std::string modelsDirectory, NetworkTransport& transport) {
    HubReleaseResolution resolution(std::move(source), std::move(modelsDirectory), transport);
    std::optional<std::string> failure = co_await resolution.readRevision();
    if (!failure) failure = co_await resolution.describeFiles();
    if (failure) co_return HubResolution{.failure = std::move(*failure)};
    co_return resolution.recordRelease();
}

Async<std::optional<std::string>> hubFileRefusal(ModelHubSource source, std::string url, NetworkTransport& transport) {
    NetworkResponse head;
    try {
        head = co_await transport.send(hubRequest(url, "HEAD", 30s));
    } catch (const NetworkTransportError& error) {
        co_return unreachable(ModelHubSource::endpoint(), error);
    }
    const long status = head.http ? head.http->statusCode : 0;
    if (status >= 200 && status < 400) co_return std::nullopt;
    const std::string name = url.substr(url.find_last_of('/') + 1);
    co_return refusal(source, head, &name);
}

std::string preparedModelDirectory(const std::string& modelsDirectory, const ModelReleaseManifest& hubRelease) {
    const std::string releaseDirectory = ModelReleaseStore(modelsDirectory, hubRelease).releaseDirectory();
    return (fs::path(releaseDirectory) / preparedName / preparedVersion).string();
}

std::optional<std::string> preparedModelReleaseJSON(const std::string& modelsDirectory, const ModelReleaseManifest& hubRelease) {
    const fs::path directory = preparedModelDirectory(modelsDirectory, hubRelease);
    const files::RegularFileRead read = files::readRegularFile(directory / preparedReleaseName, {.maxBytes = maximumRecordBytes});
    if (read.outcome != files::RegularFileRead::Outcome::read) return std::nullopt;
    auto manifest = ModelReleaseManifest::decode(read.bytes);
    if (!manifest || manifest->kind() != ModelReleaseKind::gguf || manifest->name() != preparedName ||
        manifest->version() != preparedVersion) {
        return std::nullopt;
    }
    const std::string releaseDirectory = ModelReleaseStore(modelsDirectory, hubRelease).releaseDirectory();
    if (!ModelReleaseStore(releaseDirectory, *manifest).hasVerifiedStamp()) return std::nullopt;
    return read.bytes;
}

std::optional<std::string> preparedModelRefusal(const std::string& modelsDirectory, const std::string& path,
                                                const std::string& sha256) {
    const HubModelPreparationSteps steps = preparationSteps().withLock([](auto& current) { return current; });
    if (steps.prove) return steps.prove(path, sha256);
    const GgufModelProofVerdict verdict = proveGgufModel(path, sha256, ggufProofDirectory(modelsDirectory));
    if (verdict.proven) return std::nullopt;
    return verdict.reason;
}

std::optional<std::string> prepareHubModel(const std::string& modelsDirectory, const ModelReleaseManifest& hubRelease,
                                           bool recheck) {
    // One preparation at a time in the process: a second one finds the first one's stamp.
    static std::mutex serial;
    std::lock_guard lock(serial);
    if (auto prepared = preparedModelReleaseJSON(modelsDirectory, hubRelease)) {
        const std::string releaseDirectory = ModelReleaseStore(modelsDirectory, hubRelease).releaseDirectory();
        const ModelReleaseManifest manifest = *ModelReleaseManifest::decode(*prepared);
        if (!recheck || ModelReleaseStore(releaseDirectory, manifest).verifyFile(manifest.files().front())) return std::nullopt;
    }

    const HubModelPreparationSteps steps = preparationSteps().withLock([](auto& current) { return current; });
    const std::string releaseDirectory = ModelReleaseStore(modelsDirectory, hubRelease).releaseDirectory();
    const fs::path directory = preparedModelDirectory(modelsDirectory, hubRelease);
    const fs::path output = directory / preparedFileName;
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return "its directory " + directory.string() + " could not be created";
    fs::remove(output, error);

    const std::optional<std::string> conversionFailure = steps.convert ? steps.convert(releaseDirectory, output.string())
                                                                       : convertHubModelToGguf(releaseDirectory, output.string());
    if (conversionFailure) return "it could not be converted for the runtime: " + *conversionFailure;
    const auto digest = sha256OfFile(output.string());
    const auto size = fs::file_size(output, error);
    if (!digest || error) return "the converted model could not be read";

    // Proven where the GGUF backend looks for the verdict when it loads the model.
    if (auto refused = preparedModelRefusal(releaseDirectory, output.string(), *digest)) {
        fs::remove(output, error);
        return "the runtime refused the converted model: " + *refused;
    }
    ::chmod(output.c_str(), 0444);

    const nlohmann::json file = {{"name", preparedFileName}, {"url", fileURL(output.string())}, {"size", size}, {"sha256", *digest}};
    const std::string manifestJSON = jsontext::dump(
        {{"name", preparedName}, {"version", preparedVersion}, {"kind", "gguf"}, {"files", nlohmann::json::array({file})}}, 2);
    auto manifest = ModelReleaseManifest::decode(manifestJSON);
    if (!manifest || !files::replaceFileAtomically(directory / preparedReleaseName, manifestJSON, 0644) ||
        !ModelReleaseStore(releaseDirectory, *manifest).writeStamp()) {
        return "the converted model could not be recorded";
    }
    return std::nullopt;
}

std::optional<ModelReleaseManifest> hubRelease(const ModelCacheConfiguration& configuration) {
    if (!configuration.hubSource) return std::nullopt;
    if (!configuration.manifestJSON.empty()) return ModelReleaseManifest::decode(configuration.manifestJSON);
    auto known = knownHubManifestJSON(configuration.modelsDirectory, *configuration.hubSource);
    return known ? ModelReleaseManifest::decode(*known) : std::nullopt;
}

bool isHubModelInstalled(const ModelCacheConfiguration& configuration) {
    auto release = hubRelease(configuration);
    return release && ModelReleaseStore(configuration.modelsDirectory, *release).hasVerifiedStamp() &&
           preparedModelReleaseJSON(configuration.modelsDirectory, *release).has_value();
}

ModelInfo hubModelInfo(const ModelCacheConfiguration& configuration) {
    auto release = hubRelease(configuration);
    const std::string name = configuration.hubSource ? configuration.hubSource->repository() : std::string();
    return ModelInfo{.name = name, .sizeGigabytes = release ? static_cast<double>(release->totalSize()) / 1e9 : 0};
}

namespace {

Locked<std::map<std::string, std::string>>& installFailures() {
    static auto* failures = new Locked<std::map<std::string, std::string>>();
    return *failures;
}

std::string installKey(const ModelHubSource& source) { return source.repository() + "@" + source.revision(); }

}  // namespace

void recordHubInstallFailure(const ModelHubSource& source, std::optional<std::string> failure) {
    installFailures().withLock([&](auto& failures) {
        if (failure) {
            failures[installKey(source)] = std::move(*failure);
        } else {
            failures.erase(installKey(source));
        }
    });
}

std::optional<std::string> hubInstallFailure(const ModelHubSource& source) {
    return installFailures().withLock([&](auto& failures) -> std::optional<std::string> {
        auto found = failures.find(installKey(source));
        if (found == failures.end()) return std::nullopt;
        return found->second;
    });
}

void setHubModelPreparationStepsForTesting(HubModelPreparationSteps steps) {
    preparationSteps().withLock([&](auto& current) { current = std::move(steps); });
}

}  // namespace corvaline::model
