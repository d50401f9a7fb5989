#pragma once

#include "Diagnostics/DeferredDiagnosticValue.h"

#include <string_view>

namespace corvaline {

// One timed operation, begun by DevelopmentDiagnostics::beginSpan. Recording is off, so
// ending a span records nothing and never evaluates its fields.
class DevelopmentDiagnosticSpan final {
public:
    template <class Fields>
        requires DeferredDiagnosticValue<Fields, DevelopmentDiagnosticFields>
    void end(std::string_view /*status*/, Fields&& /*fields*/) const noexcept {}
};

}  // namespace corvaline
