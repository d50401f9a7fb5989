#pragma once

// The workspace: the running applications, the one in front, and what the system asks of the
// desktop around it (opening a URL, quitting itself). Everything forwards to the simulated
// desktop; observers are called on the main executor.

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Desktop/Observation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::desktop {

struct RunningApplication {
    int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier{};
    std::optional<std::string> localizedName{};
    std::optional<Date> launchDate{};
    std::optional<std::string> bundleLocation{};  // the path of the application's bundle
    std::optional<std::string> iconName{};
    bool operator==(const RunningApplication&) const = default;
};

class Workspace final {
public:
    Workspace() = delete;

    // Absent once the application has ended.
    static std::optional<RunningApplication> runningApplication(int32_t processIdentifier);
    static std::optional<RunningApplication> frontmostApplication();
    static std::vector<RunningApplication> runningApplications();

    // Asks the desktop to open a URL; false when the text is not an absolute URL.
    static bool openURL(std::string_view url);

    // Called on the main executor with the application that became active, once per activation.
    static Observation observeActivations(std::function<void(const RunningApplication&)> observer);
    // Called on the main executor whenever the screens' arrangement changes.
    static Observation observeScreenParameters(std::function<void()> observer);
};

// This process as an application of the desktop.
class CurrentApplication final {
public:
    CurrentApplication() = delete;

    static std::optional<std::string> bundleIdentifier();
    static int32_t processIdentifier();
    // Asks the application to quit: the request is recorded and will-terminate observers are
    // called on the main executor. The process itself keeps running (the desktop is simulated).
    static void terminate();
    static Observation observeWillTerminate(std::function<void()> observer);
};

}  // namespace corvaline::desktop
