#include "Platform/Model/Internal/HubModelConversion.h"

namespace corvaline {

std::optional<std::string> convertHubModelToGguf(const std::string& sourceDirectory, const std::string& outputPath,
                                                 HubModelQuantization quantization) {
    (void)sourceDirectory;
    (void)outputPath;
    (void)quantization;
    return "converting a hub model is not available in this build";
}

}  // namespace corvaline
