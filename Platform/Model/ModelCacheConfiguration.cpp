#include "Platform/Model/ModelCacheConfiguration.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/GgufFile.h"
#include "Platform/Model/Internal/HubModelRelease.h"
#include "Platform/Model/Internal/MappedFile.h"
#include "Platform/Model/ModelReleaseManifest.h"

namespace corvaline {

namespace {

// The release the package installs: its digest pins the exact model we verified.
constexpr std::string_view standardManifest = R"({
  "name": "english-trigram",
  "version": "en-us-5prealpha",
  "files": [
    {
      "name": "en-us.lm.bin",
      "url": "file:///usr/share/pocketsphinx/model/en-us/en-us.lm.bin",
      "size": 27114385,
      "sha256": "db21d0642286677699e6dbc859d2e5395570222361999387ce60f6e1d01995d6"
    }
  ]
})";

// The largest setting file read: a few lines are all it ever needs.
constexpr uintmax_t maximumChoiceFileSize = uintmax_t{64} * 1024;

std::filesystem::path baseDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // The XDG base-directory rules ignore a relative value.
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] == '/' ? home : "/tmp") / fallback;
}

// A release name from a file name: letters, digits, dots, dashes and underscores, no leading dot.
std::string releaseNameFrom(std::string_view fileName) {
    if (fileName.ends_with(".gguf")) fileName.remove_suffix(5);
    std::string name;
    for (char c : fileName.substr(0, 64)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        name.push_back(plain ? c : '-');
    }
    while (!name.empty() && name.front() == '.') name.erase(name.begin());
    return name.empty() ? std::string("gguf-model") : name;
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

// A local model's digest, taken once for each state of the file (its size, modification time
// and inode, as the release stamp names a file) and kept beside the model cache, so that a start
// never hashes a model it hashed before. Taken on a queue of its own when the main thread asks.
// The file is read as a GGUF model first: one that is none is refused, with why, before it is
// hashed or copied into the cache, and that verdict is kept the same way.
struct FileState {
    uint64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    uint64_t inode = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const struct stat& info) {
    return FileState{.size = static_cast<uint64_t>(info.st_size),
                     .modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     .inode = static_cast<uint64_t>(info.st_ino)};
}

struct LocalDigests {
    struct Known {
        FileState state;
        std::string sha256;
        // Why the file is no model that can be loaded; empty when it is one.
        std::string refusal{};
    };
    std::map<std::string, Known> known;
    // The record files already read, by path.
    std::set<std::string> recordsRead;
    // The digests being taken, by file; each queue runs one.
    std::map<std::string, std::shared_ptr<SerialQueue>> pending;
    uint64_t taken = 0;
};

Locked<LocalDigests>& localDigests() {
    static auto* digests = new Locked<LocalDigests>();
    return *digests;
}

std::string digestRecordPath() {
    return (std::filesystem::path(ModelCacheConfiguration::standardModelsDirectory()) / ".local-digests.json").string();
}

// The record's entries, merged under what is known in memory.
void readDigestRecord(LocalDigests& digests, const std::string& recordPath) {
    if (!digests.recordsRead.insert(recordPath).second) return;
    const files::RegularFileRead read = files::readRegularFile(recordPath, {.maxBytes = maximumChoiceFileSize});
    if (read.outcome != files::RegularFileRead::Outcome::read) return;
    const nlohmann::json record = jsontext::parse(read.bytes);
    if (!record.is_object()) return;
    for (const auto& [path, entry] : record.items()) {
        if (digests.known.contains(path) || !entry.is_object()) continue;
        try {
            const FileState state{.size = entry.at("size").get<uint64_t>(),
                                  .modifiedNanoseconds = entry.at("modifiedNanoseconds").get<int64_t>(),
                                  .inode = entry.at("inode").get<uint64_t>()};
            digests.known[path] = entry.contains("refused")
                                      ? LocalDigests::Known{.state = state, .sha256 = {}, .refusal = entry.at("refused").get<std::string>()}
                                      : LocalDigests::Known{.state = state, .sha256 = entry.at("sha256").get<std::string>()};
        } catch (const nlohmann::json::exception&) {
            // An entry that does not read is taken again.
        }
    }
}

// False when the record cannot be written (errno says why): its digests are then taken again at
// the next start.
bool writeDigestRecord(const LocalDigests& digests, const std::string& recordPath) {
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [path, known] : digests.known) {
        record[path] = {{"size", known.state.size}, {"modifiedNanoseconds", known.state.modifiedNanoseconds}, {"inode", known.state.inode}};
        if (known.refusal.empty()) {
            record[path]["sha256"] = known.sha256;
        } else {
            record[path]["refused"] = known.refusal;
        }
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(recordPath).parent_path(), ignored);
    return files::replaceFileAtomically(recordPath, jsontext::dump(record, 2), 0600);
}

std::string recordFailure(const std::string& recordPath, int reason) {
    return "its digest could not be recorded in " + recordPath + " (" + std::strerror(reason) + ")";
}

// What is known of a local model file: its digest, or why it cannot be chosen; neither while
// its digest is being taken.
struct LocalModelFile {
    std::optional<std::string> sha256{};
    std::string problem{};
};

std::optional<LocalModelFile> knownFile(LocalDigests& digests, const std::string& path, const FileState& state,
                                        const std::string& recordPath) {
    readDigestRecord(digests, recordPath);
    const auto found = digests.known.find(path);
    if (found == digests.known.end() || !(found->second.state == state)) return std::nullopt;
    if (!found->second.refusal.empty()) return LocalModelFile{.problem = path + ": " + found->second.refusal};
    return LocalModelFile{.sha256 = found->second.sha256};
}

// Reads the file as it is now, as a GGUF model and then whole for its digest, and keeps what it
// found for `state`, unless the file changed meanwhile.
LocalModelFile takeDigest(const std::string& path, const FileState& state, const std::string& recordPath) {
    std::string refusal;
    std::optional<std::string> digest;
    {
        // The header only: the mapping reads no more of the file than the checks touch.
        std::string error;
        const auto mapped = model::MappedFile::open(path, &error);
        if (!mapped) return LocalModelFile{.problem = path + " cannot be read: " + error};
        if (!model::inspectGguf(mapped->bytes(), &refusal)) refusal = refusal.empty() ? "it is not a GGUF model file" : refusal;
    }
    if (refusal.empty()) digest = model::sha256OfFile(path);
    struct stat after {};
    if ((refusal.empty() && !digest) || ::stat(path.c_str(), &after) != 0 || !(stateOf(after) == state)) {
        return LocalModelFile{.problem = path + " cannot be read"};
    }
    int unrecorded = 0;
    localDigests().withLock([&](LocalDigests& digests) {
        ++digests.taken;
        digests.known[path] = LocalDigests::Known{.state = state, .sha256 = digest.value_or(""), .refusal = refusal};
        if (!writeDigestRecord(digests, recordPath)) unrecorded = errno;
    });
    if (unrecorded != 0) {
        ModelCacheConfiguration::reportModelProblem("The model " + path + " was read, but " + recordFailure(recordPath, unrecorded) +
                                                    ": it is read again at the next start");
    }
    if (!refusal.empty()) return LocalModelFile{.problem = path + ": " + refusal};
    return LocalModelFile{.sha256 = digest};
}

enum class DigestTaking { now,
                          inTheBackground };

// The digest of a local file, or why it cannot be chosen; neither in the background case until
// its digest has been taken.
LocalModelFile digestOfLocalFile(const std::string& path, const struct stat& info, DigestTaking taking) {
    const FileState state = stateOf(info);
    const std::string recordPath = digestRecordPath();
    const std::string key = path + "\n" + std::to_string(state.size) + "\n" + std::to_string(state.modifiedNanoseconds) +
                            "\n" + std::to_string(state.inode);
    std::shared_ptr<SerialQueue> queue;
    int unrecordable = 0;
    const std::optional<LocalModelFile> known = localDigests().withLock([&](LocalDigests& digests) -> std::optional<LocalModelFile> {
        if (auto file = knownFile(digests, path, state, recordPath)) return file;
        if (taking == DigestTaking::inTheBackground && !digests.pending.contains(key)) {
            // A digest the record cannot keep would be taken again at every start, for a model
            // no start could use: the record is tried first, as it stands.
            if (!writeDigestRecord(digests, recordPath)) {
                unrecordable = errno;
                return std::nullopt;
            }
            queue = std::make_shared<SerialQueue>("com.corvaline.model-digest");
            digests.pending[key] = queue;
        }
        return std::nullopt;
    });
    if (known) return *known;
    if (taking == DigestTaking::now) return takeDigest(path, state, recordPath);
    if (unrecordable != 0) return LocalModelFile{.problem = path + " is not read: " + recordFailure(recordPath, unrecordable)};
    if (queue) queue->async([path, state, recordPath] { takeDigest(path, state, recordPath); });
    return LocalModelFile{};
}

struct ProblemReports {
    Mutex mutex;
    std::set<std::string> reported GUARDED_BY(mutex);
    std::optional<std::string> last GUARDED_BY(mutex);
    std::function<void(const std::string&)> sink GUARDED_BY(mutex);
};

ProblemReports& problemReports() {
    static ProblemReports* reports = new ProblemReports();
    return *reports;
}

// A setting that names no model: the hub's default, unless it asks for the embedded model alone.
ModelCacheConfiguration::ModelChoice embeddedChoice(const nlohmann::json& document) {
    const auto embedded = document.find("embedded");
    return ModelCacheConfiguration::ModelChoice{.embedded = embedded != document.end() && embedded->is_boolean() &&
                                                            embedded->get<bool>()};
}

std::optional<ModelHubSource> hubSourceIn(const nlohmann::json& document, std::string& why) {
    const auto hub = document.find("hub");
    const auto revision = document.find("revision");
    if (!hub->is_string()) {
        why = "\"hub\" must name a model as \"owner/name\"";
        return std::nullopt;
    }
    if (revision != document.end() && !revision->is_string()) {
        why = "\"revision\" must be a branch, a tag or a commit";
        return std::nullopt;
    }
    auto source = ModelHubSource::make(hub->get<std::string>(), revision != document.end() ? revision->get<std::string>() : "main");
    if (!source) why = "\"" + hub->get<std::string>() + "\" is not a model of the hub (\"owner/name\", and a plain revision)";
    return source;
}

// The bars of "stop" (or of its "chatTurn") over `bars`; the problem with them, if any.
std::optional<std::string> readStopBars(const char* name, const nlohmann::json& object, ModelGenerationBars& bars,
                                        std::optional<ModelGenerationBars>* chatTurn) {
    // Quoted by appending: g++ 12 takes "\"" + std::string(name) for an overflow.
    std::string quoted = "\"";
    quoted.append(name).append("\"");
    if (!object.is_object()) return quoted + " must be an object";
    for (const auto& [key, value] : object.items()) {
        if (key == "chatTurn" && chatTurn) continue;
        double* plain = key == "minimumTokenProbability" ? &bars.minimumTokenProbability
                        : key == "maximumEntropyNats"    ? &bars.maximumEntropyNats
                        : key == "minimumLogitMargin"    ? &bars.minimumLogitMargin
                                                         : nullptr;
        std::optional<double>* given = key == "minimumCompletionShare"        ? &bars.minimumCompletionShare
                                       : key == "minimumShortCompletionShare" ? &bars.minimumShortCompletionShare
                                       : key == "minimumOpeningProbability"   ? &bars.minimumOpeningProbability
                                                                              : nullptr;
        if (!plain && !given) return quoted + " has no setting \"" + key + "\"";
        const bool probability = given || plain == &bars.minimumTokenProbability;
        if (!value.is_number() || value.get<double>() < 0 || (probability && value.get<double>() > 1)) {
            return "\"" + key + "\" must be a number " + (probability ? "from 0 to 1" : "of at least 0");
        }
        if (plain) *plain = value.get<double>();
        if (given) *given = value.get<double>();
    }
    // A chat turn's bars are the others' but for those it gives.
    if (const auto turn = object.find("chatTurn"); chatTurn && turn != object.end()) {
        ModelGenerationBars own = bars;
        if (auto failure = readStopBars("chatTurn", *turn, own, nullptr)) return failure;
        *chatTurn = own;
    }
    return std::nullopt;
}

}  // namespace

std::string_view ModelCacheConfiguration::standardManifestJSON() { return standardManifest; }

std::string ModelCacheConfiguration::standardModelsDirectory() {
    return (baseDirectory("XDG_DATA_HOME", ".local/share") / "corvaline" / "models").string();
}

std::string ModelCacheConfiguration::modelChoicePath() {
    return (baseDirectory("XDG_CONFIG_HOME", ".config") / "corvaline" / "model.json").string();
}

ModelCacheConfiguration::ModelChoice ModelCacheConfiguration::readModelChoice(const std::string& path) {
    return readModelChoice(path, DigestTiming::now);
}

ModelCacheConfiguration::ModelChoice ModelCacheConfiguration::readModelChoice(const std::string& path, DigestTiming timing) {
    auto problem = [&](const std::string& why) {
        return ModelChoice{.problem = "The model chosen in " + path + " cannot be used: " + why};
    };
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return {};
    if (status.type() != std::filesystem::file_type::regular) return problem("the setting is not a regular file");
    if (std::filesystem::file_size(path, error) > maximumChoiceFileSize || error) return problem("the setting is too large");
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        text.resize(maximumChoiceFileSize);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
    } else {
        return problem("the setting cannot be read");
    }
    const nlohmann::json document = jsontext::parse(text);
    if (!document.is_object()) return problem("the setting is not a JSON object");
    const auto gguf = document.find("gguf");
    const auto hub = document.find("hub");
    const bool namesHub = hub != document.end() && !hub->is_null();
    if (namesHub && gguf != document.end() && !gguf->is_null()) return problem("it names both \"hub\" and \"gguf\"");
    if (!namesHub && (gguf == document.end() || gguf->is_null())) return embeddedChoice(document);

    nlohmann::json file;
    std::string releaseName;
    std::optional<ModelHubSource> hubSource;
    if (namesHub) {
        std::string why;
        hubSource = hubSourceIn(document, why);
        if (!hubSource) return problem(why);
    } else if (gguf->is_string()) {
        const std::string modelPath = gguf->get<std::string>();
        if (modelPath.empty() || modelPath.front() != '/') return problem("\"" + modelPath + "\" is not an absolute path");
        struct stat info {};
        if (::stat(modelPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return problem(modelPath + " is not a readable file");
        }
        const LocalModelFile local =
            digestOfLocalFile(modelPath, info, timing == DigestTiming::now ? DigestTaking::now : DigestTaking::inTheBackground);
        if (!local.problem.empty()) return problem(local.problem);
        if (!local.sha256) return problem(modelPath + " is being read for the first time (its digest is taken once)");
        file = {{"name", "model.gguf"}, {"url", fileURL(modelPath)}, {"size", static_cast<uint64_t>(info.st_size)}, {"sha256", *local.sha256}};
        releaseName = releaseNameFrom(std::filesystem::path(modelPath).filename().string());
    } else if (gguf->is_object()) {
        const auto url = gguf->find("url");
        const auto size = gguf->find("size");
        const auto sha256 = gguf->find("sha256");
        if (url == gguf->end() || !url->is_string() || !url->get<std::string>().starts_with("https://")) {
            return problem("\"url\" must be an https address");
        }
        if (size == gguf->end() || sha256 == gguf->end()) return problem("an address needs its \"size\" and \"sha256\"");
        file = {{"name", "model.gguf"}, {"url", *url}, {"size", *size}, {"sha256", *sha256}};
        std::string last = url->get<std::string>();
        last = last.substr(0, last.find_first_of("?#"));
        releaseName = releaseNameFrom(last.substr(last.find_last_of('/') + 1));
    } else {
        return problem("\"gguf\" must be a path or an object with \"url\", \"size\" and \"sha256\"");
    }
    ModelGenerationStop stop = ModelGenerationStop::standard();
    if (const auto found = document.find("stop"); found != document.end()) {
        // A stop of one's own replaces the standard one whole.
        ModelGenerationBars bars;
        std::optional<ModelGenerationBars> chatTurn;
        if (auto failure = readStopBars("stop", *found, bars, &chatTurn)) return problem(*failure);
        stop = ModelGenerationStop{.minimumTokenProbability = bars.minimumTokenProbability,
                                   .maximumEntropyNats = bars.maximumEntropyNats,
                                   .minimumLogitMargin = bars.minimumLogitMargin,
                                   .minimumCompletionShare = bars.minimumCompletionShare,
                                   .minimumShortCompletionShare = bars.minimumShortCompletionShare,
                                   .minimumOpeningProbability = bars.minimumOpeningProbability,
                                   .chatTurn = chatTurn};
    }
    if (hubSource) return ModelChoice{.hubSource = std::move(hubSource), .generationStop = stop};
    const std::string digest = file["sha256"].is_string() ? file["sha256"].get<std::string>() : std::string();
    const nlohmann::json manifest = {
        {"name", releaseName}, {"version", "sha256-" + digest.substr(0, 16)}, {"kind", "gguf"}, {"files", {file}}};
    // The manifest's own rules (an allowed address, a whole size, a well-formed digest) decide the rest.
    std::string invalid;
    if (!ModelReleaseManifest::decode(jsontext::dump(manifest), &invalid)) return problem(invalid);
    return ModelChoice{.manifestJSON = jsontext::dump(manifest, 2), .generationStop = stop};
}

void ModelCacheConfiguration::reportModelProblem(const std::string& message) {
    ProblemReports& reports = problemReports();
    std::function<void(const std::string&)> sink;
    {
        MutexLock lock(reports.mutex);
        reports.last = message;
        if (!reports.reported.insert(message).second) return;
        sink = reports.sink;
    }
    if (sink) {
        sink(message);
    } else {
        std::fprintf(stderr, "Corvaline: %s\n", message.c_str());
    }
}

std::optional<std::string> ModelCacheConfiguration::lastModelProblem() {
    ProblemReports& reports = problemReports();
    MutexLock lock(reports.mutex);
    return reports.last;
}

uint64_t ModelCacheConfiguration::localDigestsTakenForTesting() {
    return localDigests().withLock([](LocalDigests& digests) { return digests.taken; });
}

void ModelCacheConfiguration::forgetLocalDigestsForTesting() {
    localDigests().withLock([](LocalDigests& digests) {
        digests.known.clear();
        digests.recordsRead.clear();
        digests.pending.clear();
    });
}

void ModelCacheConfiguration::setModelProblemSinkForTesting(std::function<void(const std::string&)> sink) {
    ProblemReports& reports = problemReports();
    MutexLock lock(reports.mutex);
    reports.sink = std::move(sink);
    reports.reported.clear();
    reports.last.reset();
}

ModelCacheConfiguration ModelCacheConfiguration::standard() {
    ModelCacheConfiguration configuration{.modelsDirectory = standardModelsDirectory(),
                                          .manifestJSON = std::string(standardManifest)};
    // The main thread never hashes a model: a digest not yet known is taken on a queue, and the
    // embedded model serves until a later start finds it.
    ModelChoice choice = readModelChoice(modelChoicePath(), isMainThread() ? DigestTiming::inTheBackground : DigestTiming::now);
    if (choice.problem) reportModelProblem(*choice.problem + ". The embedded model serves instead.");
    if (!choice.problem && !choice.embedded && !choice.manifestJSON && !choice.hubSource) {
        choice.hubSource = ModelHubSource::standard();
    }
    if (choice.hubSource) return forHubModel(std::move(*choice.hubSource), configuration.modelsDirectory, choice.generationStop);
    if (choice.manifestJSON) {
        configuration.fallbackManifestJSON = std::move(configuration.manifestJSON);
        configuration.manifestJSON = std::move(*choice.manifestJSON);
        configuration.generationStop = choice.generationStop;
    }
    return configuration;
}

ModelInfo ModelCacheConfiguration::primaryModel() {
    const ModelCacheConfiguration configuration = standard();
    if (configuration.hubSource) return model::hubModelInfo(configuration);
    auto manifest = ModelReleaseManifest::decode(configuration.manifestJSON);
    if (!manifest) manifest = ModelReleaseManifest::decode(standardManifest);
    return ModelInfo{.name = manifest->name(), .sizeGigabytes = static_cast<double>(manifest->totalSize()) / 1e9};
}

}  // namespace corvaline
