#pragma once

#include "Application/Runtime/Telemetry/AutocompleteTelemetryRecordingLease.h"
#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

// What autocomplete tells product analytics: content-free counts only, never any text.
// The autocomplete pipeline reports writing activity and a suggestion becoming visible; the
// usage recorder takes a lease when an acceptance starts and hands it back once it happened.
// Main thread.
class AutocompleteTelemetrySink {
public:
    virtual ~AutocompleteTelemetrySink() = default;

    // The user typed in a supported app.
    virtual void recordWritingActivity() = 0;
    // A suggestion became visible.
    virtual void recordSuggestionShown() = 0;
    // For an acceptance that is starting. A sink that issues no leases of its own hands out
    // one without a generation or issuer, which never validates anywhere.
    virtual AutocompleteTelemetryRecordingLease makeAcceptanceRecordingLease() {
        return AutocompleteTelemetryRecordingLease{
            .consentEnabledAtIssue = true, .consentGeneration = std::nullopt, .eventDate = Clock::now(), .issuer = nullptr};
    }
    // The acceptance the lease was issued for has happened. A sink without leases counts nothing.
    virtual void recordSuggestionAccepted(const AutocompleteTelemetryRecordingLease& lease) { (void)lease; }
};

// Counts nothing: the pipeline's sink when it is given none, and the onboarding demo's.
class NoOpAutocompleteTelemetrySink final : public AutocompleteTelemetrySink {
public:
    void recordWritingActivity() override {}
    void recordSuggestionShown() override {}
    void recordSuggestionAccepted(const AutocompleteTelemetryRecordingLease&) override {}
};

}  // namespace corvaline
