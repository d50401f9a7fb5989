// The accessibility fixture format: a refused fixture throws the fixture error, never another
// exception, and leaves the host as it was; a loaded one can be ended again.

#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

using corvaline::ax::SimulatedAccessibilityHost;
using corvaline::ax::SimulatedFixtureError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto host = SimulatedAccessibilityHost::make();
    int32_t processIdentifier = 0;
    try {
        processIdentifier = host->loadApplicationFromJSON(corvaline::fuzz::text(data, size));
    } catch (const SimulatedFixtureError&) {
        CORVALINE_FUZZ_CHECK(host->applications().empty());
        return 0;
    }
    CORVALINE_FUZZ_CHECK(host->application(processIdentifier).has_value());
    CORVALINE_FUZZ_CHECK(host->applications().size() == 1);
    host->terminate(processIdentifier);
    CORVALINE_FUZZ_CHECK(host->applications().empty());
    return 0;
}
