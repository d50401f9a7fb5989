// The stamp the model cache keeps beside a release's files. Whatever the stamp file holds, it is
// taken only when it names every file of the manifest with its size and digest and as the file
// is now (modification time and inode); reading it changes nothing; a stamp written afresh is
// taken again.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/ModelReleaseStore.h"

using namespace corvaline;

namespace {

// Every verified file gets this modification time, so that a stamp can name it as it is.
constexpr timespec fixedTime{.tv_sec = 1'700'000'000, .tv_nsec = 123'456'789};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output << bytes;
}

struct Release {
    fuzz::ScratchDirectory scratch;
    std::optional<ModelReleaseStore> store;

    Release() {
        const std::filesystem::path directory = scratch.path() / "models" / "english-ngram" / "1.0.0";
        std::filesystem::create_directories(directory);
        std::string manifest = R"({"name": "english-ngram", "version": "1.0.0", "files": [)";
        const std::pair<const char*, const char*> files[] = {{"database_en.db", "n-gram counts\n"}, {"vocabulary.txt", "hello\n"}};
        for (const auto& [name, content] : files) {
            const auto path = directory / name;
            write(path, content);
            const timespec times[2] = {fixedTime, fixedTime};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            if (manifest.back() == '}') manifest += ", ";
            manifest += R"({"name": ")" + std::string(name) + R"(", "url": "file:///dev/null", "size": )" +
                        std::to_string(std::string_view(content).size()) + R"(, "sha256": ")" +
                        *model::sha256OfFile(path.string()) + R"("})";
        }
        store.emplace((scratch.path() / "models").string(), *ModelReleaseManifest::decode(manifest + "]}"));
    }
};

// What the stamp must say of `file` for it to be taken.
bool namesAsItIs(const nlohmann::json& entry, const ModelReleaseFile& file, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !entry.is_object()) return false;
    const int64_t modified = int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    return entry.value("name", nlohmann::json()) == file.name && entry.value("sha256", nlohmann::json()) == file.sha256 &&
           entry.value("size", nlohmann::json()) == file.size &&
           entry.value("modifiedNanoseconds", nlohmann::json()) == modified &&
           entry.value("inode", nlohmann::json()) == static_cast<uint64_t>(info.st_ino);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Release release;
    const ModelReleaseStore& store = *release.store;
    const std::string stamp(fuzz::text(data, size));
    write(store.stampPath(), stamp);

    if (store.hasVerifiedStamp()) {
        const auto json = nlohmann::json::parse(stamp, nullptr, false);
        CORVALINE_FUZZ_CHECK(json.is_object() && json.value("name", nlohmann::json()) == store.manifest().name() &&
                             json.value("version", nlohmann::json()) == store.manifest().version());
        const auto& files = json.at("files");
        CORVALINE_FUZZ_CHECK(files.is_array() && files.size() == store.manifest().files().size());
        for (size_t i = 0; i < files.size(); ++i) {
            const ModelReleaseFile& file = store.manifest().files()[i];
            CORVALINE_FUZZ_CHECK(namesAsItIs(files[i], file, store.pathOf(file)));
        }
    }
    CORVALINE_FUZZ_CHECK(readAll(store.stampPath()) == stamp);

    CORVALINE_FUZZ_CHECK(store.writeStamp());
    CORVALINE_FUZZ_CHECK(store.hasVerifiedStamp());
    return 0;
}
