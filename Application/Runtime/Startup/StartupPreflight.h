#pragma once

// One snapshot, before input starts, of everything that can stop the system from working: the
// model files, Accessibility trust, the event tap and the front application.
//
//     StartupPreflightReport report = StartupPreflight::live();
//     if (!report.modelsDownloaded) ...; else if (!report.accessibilityTrusted) ...;
//
// The probe runs only when the process is trusted; it blocks the caller while it probes.

#include <functional>
#include <optional>
#include <string>

#include "Application/Runtime/InputGateway/InputStartPreflightReport.h"
#include "InputEvents/Models/InputEventAccessProbeReport.h"

namespace corvaline {

struct InputEventAccessPreflightReport {
    // The probe ran (only when the process is trusted).
    bool checked = false;
    bool canCreateDefaultEventTap = false;
    bool canPostEvents = false;
    std::optional<InputEventAccessProbeFailure> failure;

    // A tap can be created and events posted, and nothing failed.
    bool isEventTapReady() const { return checked && canCreateDefaultEventTap && canPostEvents && !failure; }
    bool operator==(const InputEventAccessPreflightReport&) const = default;
};

struct StartupPreflightReport {
    bool modelsDownloaded = false;
    bool accessibilityTrusted = false;
    InputEventAccessPreflightReport inputEventAccess;
    InputStartPreflightReport inputStart;
    bool operator==(const StartupPreflightReport&) const = default;
};

struct StartupPreflight {
    StartupPreflight() = delete;

    static StartupPreflightReport evaluate(const std::function<bool()>& modelFilesAvailable,
                                           const std::function<bool()>& accessibilityTrusted,
                                           const std::function<InputEventAccessProbeReport()>& inputEventAccessProbe,
                                           const std::function<std::optional<std::string>()>& frontmostBundleIdProvider);
    // Over the standard model cache (a model that can serve at once: the chosen one, or the
    // embedded one while the chosen one installs), the trust check that never prompts, the
    // event-access probe and the workspace's front application.
    static StartupPreflightReport live();
};

// The failure's case name, or "nil".
std::string describe(const std::optional<InputEventAccessProbeFailure>& failure);

}  // namespace corvaline
