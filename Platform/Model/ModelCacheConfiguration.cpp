#include "Platform/Model/ModelCacheConfiguration.h"

#include <cstdlib>
#include <filesystem>

#include "Platform/Model/ModelReleaseManifest.h"

namespace corvaline {

namespace {

// The release the package installs: its digest pins the exact database we verified.
constexpr std::string_view standardManifest = R"({
  "name": "english-ngram",
  "version": "0.9.1",
  "files": [
    {
      "name": "database_en.db",
      "url": "file:///usr/share/presage/database_en.db",
      "size": 5521408,
      "sha256": "2e75a514513ad2342b01a1587bed2c1454ef8040542b86e6b02563b9ceab13e3"
    }
  ]
})";

}  // namespace

std::string_view ModelCacheConfiguration::standardManifestJSON() { return standardManifest; }

std::string ModelCacheConfiguration::standardModelsDirectory() {
    namespace fs = std::filesystem;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // The XDG base-directory rules ignore a relative value.
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home != nullptr && home[0] == '/' ? home : "/tmp") / ".local" / "share";
    }
    return (base / "corvaline" / "models").string();
}

ModelCacheConfiguration ModelCacheConfiguration::standard() {
    return ModelCacheConfiguration{.modelsDirectory = standardModelsDirectory(),
                                   .manifestJSON = std::string(standardManifest)};
}

ModelInfo ModelCacheConfiguration::primaryModel() {
    static const ModelInfo info = [] {
        auto manifest = ModelReleaseManifest::decode(standardManifest);
        return ModelInfo{.name = manifest->name(), .sizeGigabytes = static_cast<double>(manifest->totalSize()) / 1e9};
    }();
    return info;
}

}  // namespace corvaline
