#include "Application/Services/AppAnalytics/ProductAnalyticsConsentState.h"

namespace corvaline {

const std::shared_ptr<ProductAnalyticsConsentState>& ProductAnalyticsConsentState::shared() {
    // Never destroyed: a pipeline on another thread may still ask while the process ends.
    static const auto* const state =
        new std::shared_ptr<ProductAnalyticsConsentState>(std::make_shared<ProductAnalyticsConsentState>());
    return *state;
}

void ProductAnalyticsConsentState::setEnabled(bool enabled) {
    MutexLock guard(lock_);
    if (!(enabled_ && enabled)) ++generation_;
    enabled_ = enabled;
}

bool ProductAnalyticsConsentState::isEnabled() const {
    MutexLock guard(lock_);
    return enabled_;
}

uint64_t ProductAnalyticsConsentState::generation() const {
    MutexLock guard(lock_);
    return generation_;
}

AutocompleteTelemetryRecordingLease ProductAnalyticsConsentState::issueRecordingLease(Date eventDate) const {
    MutexLock guard(lock_);
    return AutocompleteTelemetryRecordingLease{.consentEnabledAtIssue = enabled_,
                                               .consentGeneration = generation_,
                                               .eventDate = eventDate,
                                               .issuer = issuer_};
}

std::optional<Date> ProductAnalyticsConsentState::validatedEventDate(const AutocompleteTelemetryRecordingLease& lease) const {
    MutexLock guard(lock_);
    if (!lease.consentEnabledAtIssue || lease.issuer == nullptr || lease.issuer != issuer_) return std::nullopt;
    if (lease.consentGeneration != generation_ || !enabled_) return std::nullopt;
    return lease.eventDate;
}

}  // namespace corvaline
