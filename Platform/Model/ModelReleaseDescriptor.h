#pragma once

#include <string>

namespace corvaline {

// What a loaded model is: logged by the shell after a ready load.
struct ModelReleaseDescriptor {
    std::string name{};
    std::string version{};
    // Where the release's files live in the model cache: "<name>/<version>".
    std::string cacheNamespace{};
    // The release and the digest of its files: "<name>@<version>+sha256:<hex>".
    std::string identity{};

    bool operator==(const ModelReleaseDescriptor&) const = default;
};

}  // namespace corvaline
