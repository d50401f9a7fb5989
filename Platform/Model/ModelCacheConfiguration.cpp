#include "Platform/Model/ModelCacheConfiguration.h"

#include <cstdlib>
#include <filesystem>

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
