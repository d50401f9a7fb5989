#include "Platform/Model/ModelReleaseStore.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Model/Internal/FileDigest.h"

namespace corvaline {

namespace {

// Far above any stamp written here.
constexpr std::size_t maximumStampBytes = std::size_t{1} << 20;

struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    uint64_t inode = 0;
};

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{.size = static_cast<uint64_t>(info.st_size),
                     .modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     .inode = static_cast<uint64_t>(info.st_ino)};
}

// The stamps this process made but could not write (a read-only or full disk), by stamp path:
// a release verified here serves for as long as its files stay as they were verified.
Locked<std::map<std::string, std::string>>& unwrittenStamps() {
    static auto* stamps = new Locked<std::map<std::string, std::string>>();
    return *stamps;
}

}  // namespace

ModelReleaseStore::ModelReleaseStore(std::string modelsDirectory, ModelReleaseManifest manifest)
    : modelsDirectory_(std::move(modelsDirectory)), manifest_(std::move(manifest)) {
    // What a stamp write cut short left beside the stamp.
    files::removeLeftoverTemporaries(stampPath());
}

std::string ModelReleaseStore::releaseDirectory() const {
    return (std::filesystem::path(modelsDirectory_) / manifest_.name() / manifest_.version()).string();
}

std::string ModelReleaseStore::pathOf(const ModelReleaseFile& file) const {
    return (std::filesystem::path(releaseDirectory()) / file.name).string();
}

std::string ModelReleaseStore::partialPathOf(const ModelReleaseFile& file) const { return pathOf(file) + ".partial"; }

std::string ModelReleaseStore::stampPath() const {
    return (std::filesystem::path(releaseDirectory()) / ".verified.json").string();
}

bool ModelReleaseStore::hasVerifiedStamp() const {
    // Only a regular file is read: a FIFO in the stamp's place is not waited on.
    const files::RegularFileRead input = files::readRegularFile(stampPath(), {.maxBytes = maximumStampBytes});
    if (input.outcome == files::RegularFileRead::Outcome::read && matchesFiles(input.bytes)) return true;
    const std::optional<std::string> unwritten = unwrittenStamps().withLock([&](auto& stamps) -> std::optional<std::string> {
        const auto found = stamps.find(stampPath());
        return found == stamps.end() ? std::nullopt : std::optional(found->second);
    });
    return unwritten && matchesFiles(*unwritten);
}

bool ModelReleaseStore::matchesFiles(const std::string& stampText) const {
    const nlohmann::json stamp = jsontext::parse(stampText);
    if (stamp.is_discarded() || !stamp.is_object()) return false;
    try {
        if (stamp.at("name") != manifest_.name() || stamp.at("version") != manifest_.version()) return false;
        const auto& files = stamp.at("files");
        if (!files.is_array() || files.size() != manifest_.files().size()) return false;
        for (size_t i = 0; i < files.size(); ++i) {
            const ModelReleaseFile& file = manifest_.files()[i];
            const auto& entry = files[i];
            if (entry.at("name") != file.name || entry.at("sha256") != file.sha256 || entry.at("size") != file.size) {
                return false;
            }
            auto now = stampOf(pathOf(file));
            if (!now || now->size != file.size || entry.at("modifiedNanoseconds") != now->modifiedNanoseconds ||
                entry.at("inode") != now->inode) {
                return false;
            }
        }
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

bool ModelReleaseStore::verifyFile(const ModelReleaseFile& file) const {
    const std::string path = pathOf(file);
    auto stamp = stampOf(path);
    if (!stamp || stamp->size != file.size) return false;
    auto digest = model::sha256OfFile(path);
    return digest && *digest == file.sha256;
}

bool ModelReleaseStore::writeStamp() const {
    nlohmann::json entries = nlohmann::json::array();
    for (const ModelReleaseFile& file : manifest_.files()) {
        auto stamp = stampOf(pathOf(file));
        if (!stamp) return false;
        entries.push_back({{"name", file.name},
                           {"size", file.size},
                           {"sha256", file.sha256},
                           {"modifiedNanoseconds", stamp->modifiedNanoseconds},
                           {"inode", stamp->inode}});
    }
    const nlohmann::json stamp = {{"name", manifest_.name()}, {"version", manifest_.version()}, {"files", entries}};
    const std::string text = jsontext::dump(stamp, 2);
    const bool written = files::replaceFileAtomically(stampPath(), text, 0644);
    const int reason = errno;
    unwrittenStamps().withLock([&](auto& stamps) {
        if (written) {
            stamps.erase(stampPath());
        } else {
            stamps[stampPath()] = text;
        }
    });
    errno = reason;
    return written;
}

void ModelReleaseStore::forgetUnwrittenStampsForTesting() {
    unwrittenStamps().withLock([](auto& stamps) { stamps.clear(); });
}

std::optional<std::string> ModelReleaseStore::failureForLoading() const {
    if (!hasVerifiedStamp()) return "The model files are not downloaded";
    for (const ModelReleaseFile& file : manifest_.files()) {
        if (!verifyFile(file)) return "The model file " + file.name + " failed verification";
    }
    return std::nullopt;
}

ModelReleaseDescriptor ModelReleaseStore::descriptor() const {
    std::string digests;
    for (const ModelReleaseFile& file : manifest_.files()) {
        if (!digests.empty()) digests += ",";
        digests += file.sha256;
    }
    return ModelReleaseDescriptor{.name = manifest_.name(),
                                  .version = manifest_.version(),
                                  .cacheNamespace = manifest_.name() + "/" + manifest_.version(),
                                  .identity = manifest_.name() + "@" + manifest_.version() + "+sha256:" + digests};
}

}  // namespace corvaline
