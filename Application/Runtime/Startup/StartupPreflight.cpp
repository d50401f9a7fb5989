#include "Application/Runtime/Startup/StartupPreflight.h"

#include "Accessibility/LiveAccessibilityTrustRequester.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Implementation/InputEventAccessProbe.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Model/ModelDownloadManager.h"

#include <cstdio>

namespace corvaline {

std::string describe(const std::optional<InputEventAccessProbeFailure>& failure) {
    return failure ? std::string(rawValue(*failure)) : std::string("nil");
}

StartupPreflightReport StartupPreflight::evaluate(
    const std::function<bool()>& modelFilesAvailable, const std::function<bool()>& accessibilityTrusted,
    const std::function<InputEventAccessProbeReport()>& inputEventAccessProbe,
    const std::function<std::optional<std::string>()>& frontmostBundleIdProvider) {
    const uint64_t started = Clock::uptimeNanoseconds();
    StartupPreflightReport report;
    report.modelsDownloaded = modelFilesAvailable();
    report.accessibilityTrusted = accessibilityTrusted();
    if (report.accessibilityTrusted) {
        const InputEventAccessProbeReport probe = inputEventAccessProbe();
        report.inputEventAccess = InputEventAccessPreflightReport{.checked = true,
                                                                  .canCreateDefaultEventTap = probe.canCreateDefaultEventTap,
                                                                  .canPostEvents = probe.canPostEvents,
                                                                  .failure = probe.failure};
    }
    std::optional<std::string> frontmost = frontmostBundleIdProvider();
    if (frontmost && frontmost->empty()) frontmost.reset();
    report.inputStart.frontmostBundleId = std::move(frontmost);

    const double elapsedMs = double(Clock::uptimeNanoseconds() - started) / 1e6;
    DiagnosticLog::log([&] {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.2f", elapsedMs);
        auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
        return "[App] Startup preflight completed in " + std::string(elapsed) +
               "ms: modelsDownloaded=" + flag(report.modelsDownloaded) + ", accessibility=" +
               flag(report.accessibilityTrusted) + ", inputEventTapReady=" + flag(report.inputEventAccess.isEventTapReady()) +
               ", inputEventFailure=" + describe(report.inputEventAccess.failure);
    });
    return report;
}

StartupPreflightReport StartupPreflight::live() {
    // A verified embedded model serves at once while the chosen one installs.
    auto modelCanServe = [] {
        const ModelDownloadManager manager;
        return manager.areModelsDownloaded() || manager.canServeWhileChosenModelInstalls();
    };
    return evaluate(
        modelCanServe,
        [] { return LiveAccessibilityTrustRequester().isTrusted(); },
        [] { return InputEventAccessProbe::evaluate(); },
        []() -> std::optional<std::string> {
            auto front = desktop::Workspace::frontmostApplication();
            return front ? front->bundleIdentifier : std::nullopt;
        });
}

}  // namespace corvaline
