#pragma once

#include "Diagnostics/DeferredDiagnosticValue.h"
#include "Diagnostics/DevelopmentDiagnostics.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace corvaline {

// One structured diagnostic event ("display.rendered", "tab.accepted", ...).
struct DevelopmentDiagnosticEvent {
    std::string name;
    std::string subsystem;
    std::optional<std::string> traceId;
    std::optional<std::string> appBundleId;
    // Evaluated only while recording is enabled; otherwise always empty, so an event
    // never carries field text that nobody records.
    DevelopmentDiagnosticFields fields;
    bool includeResource = false;

    template <class Fields>
        requires DeferredDiagnosticValue<Fields, DevelopmentDiagnosticFields>
        DevelopmentDiagnosticEvent(std::string name, std::string subsystem,
                                   std::optional<std::string> traceId,
                                   std::optional<std::string> appBundleId, Fields&& fields,
                                   bool includeResource)
            : name(std::move(name)),
              subsystem(std::move(subsystem)),
              traceId(std::move(traceId)),
              appBundleId(std::move(appBundleId)),
              fields(DevelopmentDiagnostics::shared().isRecordingEnabled()
                         ? DevelopmentDiagnosticFields(std::invoke(fields))
                         : DevelopmentDiagnosticFields{}),
              includeResource(includeResource) {}

        bool operator==(const DevelopmentDiagnosticEvent&) const = default;
};

}  // namespace corvaline
