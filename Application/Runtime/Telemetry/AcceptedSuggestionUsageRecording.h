#pragma once

#include <optional>
#include <string>

#include "Application/Runtime/Telemetry/AcceptedSuggestionSource.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// How the runtime reports each accepted Tab step, once, after the accepted text was typed.
// Main thread; cannot fail.
class AcceptedSuggestionUsageRecording {
public:
    virtual ~AcceptedSuggestionUsageRecording() = default;

    // `surface` is the field as the acceptance result reports it after typing; `appBundleId`
    // the app the runtime serves.
    virtual void recordAcceptedSuggestion(const std::string& acceptedText, const SuggestionSurfaceState& surface,
                                          const std::optional<std::string>& appBundleId,
                                          AcceptedSuggestionSource source) = 0;
};

// Records nothing: a runtime's recorder when it is given none.
class NoOpAcceptedSuggestionUsageRecording final : public AcceptedSuggestionUsageRecording {
public:
    void recordAcceptedSuggestion(const std::string&, const SuggestionSurfaceState&, const std::optional<std::string>&,
                                  AcceptedSuggestionSource) override {}
};

}  // namespace corvaline
