#include "CorvalineApp/CorvalineAppEnvironment.h"

#include <cstring>

extern char** environ;

namespace corvaline {

CorvalineAppEnvironment CorvalineAppEnvironment::current() {
    CorvalineAppEnvironment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* separator = std::strchr(*entry, '=');
        if (separator == nullptr) continue;
        environment.variables.emplace(std::string(*entry, static_cast<size_t>(separator - *entry)), std::string(separator + 1));
    }
    return environment;
}

bool CorvalineAppEnvironment::runsUnderTestRunner() const {
    return variables.contains(testConfigurationVariable) || variables.contains(testBundleVariable);
}

bool CorvalineAppEnvironment::requestsSmokeReadyMarker() const {
    if (!runsUnderTestRunner() || variables.empty()) return false;
    const auto smoke = variables.find(smokeVariable);
    return smoke != variables.end() && smoke->second == "1";
}

}  // namespace corvaline
