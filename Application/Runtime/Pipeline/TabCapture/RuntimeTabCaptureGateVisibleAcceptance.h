#pragma once

// The Tab capture gate's visible acceptance: the publisher that may publish, the process it
// publishes for, the acceptance capture on display or deferred, and what the physical display
// shows. The gate holds it under its own lock; only the gate uses it.

#include "SuggestionHandoff/SuggestionAcceptanceToken.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::tabcapture {

struct VisibleAcceptance {
    // A plain Tab that names no process is taken for the target's; after a deferred frontmost
    // mismatch such Tabs pass to the app until one names the target again or the capture resets.
    enum class UntargetedTabs : uint8_t { takenForTarget,
                                          passedUntilTargeted };

    std::optional<std::string> activePublisherID;
    // The publisher whose suggestion the physical display last showed.
    std::optional<std::string> physicalDisplayPublisherID;
    std::optional<int32_t> targetProcessIdentifier;
    std::optional<SuggestionAcceptanceCaptureContract> capture;
    // A capture published while Tabs or text mutations were still pending, installed once they end.
    std::optional<SuggestionAcceptanceCaptureContract> deferredCapture;
    // Advances with every change of the physical display.
    uint64_t physicalDisplayGeneration = 1;
    bool isPhysicalSuggestionVisible = false;
    UntargetedTabs untargetedTabs = UntargetedTabs::takenForTarget;

    // Nothing left for a Tab to accept, on display or deferred.
    void dropCaptures() {
        capture.reset();
        deferredCapture.reset();
    }
};

}  // namespace corvaline::tabcapture
