#pragma once

#include <string>
#include <string_view>

namespace corvaline {

struct ModelInfo {
    std::string name{};
    double sizeGigabytes = 0;

    bool operator==(const ModelInfo&) const = default;
};

// Where models live and which release is the model: the standard configuration keeps them under
// $XDG_DATA_HOME/corvaline/models/<name>/<version>/ and releases the installed US English trigram model.
struct ModelCacheConfiguration {
    std::string modelsDirectory{};
    std::string manifestJSON{};

    static ModelCacheConfiguration standard();
    static ModelInfo primaryModel();
    // $XDG_DATA_HOME/corvaline/models, or ~/.local/share/corvaline/models without it.
    static std::string standardModelsDirectory();
    static std::string_view standardManifestJSON();

    bool operator==(const ModelCacheConfiguration&) const = default;
};

}  // namespace corvaline
