#include "Platform/Model/Internal/GgufModelProof.h"

namespace corvaline::model {

GgufModelProofVerdict proveGgufModel(const std::string& modelPath, const std::string& sha256Hex,
                                     const std::string& verdictDirectory, const GgufModelProofOptions& options) {
    (void)modelPath;
    (void)sha256Hex;
    (void)verdictDirectory;
    (void)options;
    return GgufModelProofVerdict{.proven = true};
}

std::optional<GgufModelProofVerdict> keptGgufModelProof(const std::string& sha256Hex, const std::string& verdictDirectory) {
    (void)sha256Hex;
    (void)verdictDirectory;
    return std::nullopt;
}

std::string ggufProofDirectory(const std::string& modelsDirectory) { return modelsDirectory + "/.proofs"; }

}  // namespace corvaline::model
