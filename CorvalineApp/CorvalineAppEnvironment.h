#pragma once

// What launching reads of the process's environment: whether the platform's test runner started
// the process, and whether its compatibility smoke test asks for the ready marker.
//
//     auto environment = CorvalineAppEnvironment::current();
//     if (!environment.runsUnderTestRunner()) { ... start the orchestrator ... }

#include <map>
#include <string>
#include <string_view>

namespace corvaline {

struct CorvalineAppEnvironment {
    static constexpr std::string_view testConfigurationVariable = "XCTestConfigurationFilePath";
    static constexpr std::string_view testBundleVariable = "XCTestBundlePath";
    static constexpr std::string_view smokeVariable = "CORVALINE_COMPATIBILITY_SMOKE";
    // Written once, followed by a line feed, when the smoke test asked for it.
    static constexpr std::string_view smokeReadyMarker = "CORVALINE_COMPATIBILITY_SMOKE_READY";

    std::map<std::string, std::string, std::less<>> variables;

    // The process's own variables.
    static CorvalineAppEnvironment current();

    // Either test-runner variable is present, whatever its value.
    bool runsUnderTestRunner() const;
    // Under the test runner, with the smoke variable exactly "1".
    bool requestsSmokeReadyMarker() const;

    bool operator==(const CorvalineAppEnvironment&) const = default;
};

}  // namespace corvaline
