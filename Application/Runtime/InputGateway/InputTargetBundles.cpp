#include "Application/Runtime/InputGateway/InputTargetBundles.h"

#include "Application/AppCatalog/Registry/AppProfileRegistry.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline::inputgateway {

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view trimmed = text::trimmingWhiteSpaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> runningBundleIdOfProcess(int32_t processIdentifier) {
    auto running = desktop::Workspace::runningApplication(processIdentifier);
    return running ? trimmedNonEmpty(running->bundleIdentifier) : std::nullopt;
}

std::optional<std::string> bundleIdOfProcess(std::optional<int32_t> processIdentifier) {
    if (!processIdentifier || *processIdentifier <= 0) return std::nullopt;
    if (auto front = desktop::Workspace::frontmostApplication(); front && front->processIdentifier == *processIdentifier) {
        if (auto bundle = trimmedNonEmpty(front->bundleIdentifier)) return bundle;
    }
    return runningBundleIdOfProcess(*processIdentifier);
}

bool isDedicatedIntegration(const std::optional<std::string>& bundleId) {
    return bundleId && !bundleId->empty() &&
           AppProfileRegistry::runtimeHostProfile(bundleId).runtimeSupportMode ==
               AppRuntimeSupportMode::dedicatedIntegration;
}

}  // namespace corvaline::inputgateway
