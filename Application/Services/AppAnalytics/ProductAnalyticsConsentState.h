#pragma once

// Whether product analytics may count, and since when.
//
//     auto lease = ProductAnalyticsConsentState::shared()->issueRecordingLease(Clock::now());
//     ...                                                     // the acceptance happens
//     if (auto date = consent->validatedEventDate(lease)) count(*date);
//
// Every switch starts a new generation, except switching on while on; a lease validates only
// under the generation it was issued in, while consent is on, and only at its own issuer.
// Any thread: one lock guards the flag and the generation, and nothing is called under it.

#include <cstdint>
#include <memory>
#include <optional>

#include "Application/Runtime/Telemetry/AutocompleteTelemetryRecordingLease.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

class ProductAnalyticsConsentState final {
public:
    // The one consent state of the application; on until the analytics service sets it.
    static const std::shared_ptr<ProductAnalyticsConsentState>& shared();

    ProductAnalyticsConsentState() = default;
    ProductAnalyticsConsentState(const ProductAnalyticsConsentState&) = delete;
    ProductAnalyticsConsentState& operator=(const ProductAnalyticsConsentState&) = delete;

    void setEnabled(bool enabled);
    bool isEnabled() const;
    uint64_t generation() const;

    // The flag, the generation and the issuer, read together, with the moment of issue.
    AutocompleteTelemetryRecordingLease issueRecordingLease(Date eventDate) const;
    // The lease's date if it was issued here, with consent on, in the current generation, and
    // consent is on now; otherwise none.
    std::optional<Date> validatedEventDate(const AutocompleteTelemetryRecordingLease& lease) const;

private:
    mutable Mutex lock_;
    const std::shared_ptr<const ProductAnalyticsConsentIssuer> issuer_ = std::make_shared<ProductAnalyticsConsentIssuer>();
    bool enabled_ GUARDED_BY(lock_) = true;
    uint64_t generation_ GUARDED_BY(lock_) = 0;
};

}  // namespace corvaline
