#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

// Identity only: a recording lease remembers which consent state issued it.
class ProductAnalyticsConsentIssuer final {};

// Issued when an acceptance starts and handed back when it is recorded; the consent state that
// issued it decides then whether the acceptance may still be counted.
struct AutocompleteTelemetryRecordingLease {
    bool consentEnabledAtIssue = true;
    std::optional<uint64_t> consentGeneration;
    Date eventDate;
    std::shared_ptr<const ProductAnalyticsConsentIssuer> issuer;

    bool operator==(const AutocompleteTelemetryRecordingLease&) const = default;
};

}  // namespace corvaline
