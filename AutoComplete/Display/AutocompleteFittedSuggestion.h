#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InferenceContracts/InferenceGenerationTermination.h"

namespace corvaline {

// Why the fitter added no further unit.
enum class AutocompleteSuggestionFitStopReason {
    inputExhausted,
    unprovenFinalLexicalBoundary,
    widthLimit,
    visibleUnitLimit,
    progressiveSafetyLimit,
};

std::string_view name(AutocompleteSuggestionFitStopReason reason);

// The leading acceptance units of a suggestion that fit the caret line now.
struct AutocompleteFittedSuggestion {
    // The fitted units joined.
    std::string suggestionText{};
    std::vector<std::string> acceptanceUnits{};
    double requiredInlineWidth = 0;
    AutocompleteSuggestionFitStopReason stopReason = AutocompleteSuggestionFitStopReason::inputExhausted;
    // Characters of the inline candidate the units were cut from, and of what is left after them.
    int64_t sourceInlineTextLength = 0;
    int64_t remainingInlineTextLength = 0;
    // The terminal chunk's termination; absent without evidence or while the generation runs.
    std::optional<InferenceGenerationTermination> terminalGenerationTermination{};

    // Texts and units byte for byte, the width numerically.
    bool operator==(const AutocompleteFittedSuggestion&) const = default;
};

}  // namespace corvaline
