#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoComplete/Display/AutocompleteSuggestionFitOutcome.h"
#include "AutoComplete/Policy/AutocompleteCandidateExtent.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityContext.h"
#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline::AutocompleteSuggestionFitter {

// Which leading acceptance units of a suggestion's model text are shown now: whole units of the
// inline-safe prefix, never across a bad seam with the user's text, keeping units already offered
// as they were cut, holding back a final word that may still continue and whatever the quality
// policy does not yet authorize, and adding units while they fit the caret line and the unit limit.
AutocompleteSuggestionFitOutcome fit(std::string_view chunk0, std::optional<std::string_view> chunk1,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk0Facts,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk1Facts,
                                     bool chunk0TerminalBoundaryProvenByTopUp,
                                     const std::optional<std::vector<std::string>>& authorizedVisibleAcceptanceUnits,
                                     const std::optional<std::vector<std::string>>& pendingVisibleAcceptanceUnits,
                                     std::string_view precedingText,
                                     const std::optional<AutocompleteCandidateQualityContext>& qualityContext,
                                     AutocompleteCandidateExtent candidateExtent, const SuggestionPlacement& placement,
                                     AutocompleteTextMeasuring& textMeasurer, int64_t maxAcceptanceUnits);
// The same, with the unit lists (absent when null) read where they are held.
AutocompleteSuggestionFitOutcome fit(std::string_view chunk0, std::optional<std::string_view> chunk1,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk0Facts,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk1Facts,
                                     bool chunk0TerminalBoundaryProvenByTopUp,
                                     const std::vector<std::string>* authorizedVisibleAcceptanceUnits,
                                     const std::vector<std::string>* pendingVisibleAcceptanceUnits,
                                     std::string_view precedingText,
                                     const std::optional<AutocompleteCandidateQualityContext>& qualityContext,
                                     AutocompleteCandidateExtent candidateExtent, const SuggestionPlacement& placement,
                                     AutocompleteTextMeasuring& textMeasurer, int64_t maxAcceptanceUnits);

// After text ending in white space, a suggestion may not start with white space, an apostrophe or
// suffix punctuation (connector, dash, closing, final quote or other punctuation).
bool hasValidBoundary(std::string_view suggestion, std::string_view precedingText);

// Whether the last unit's word is known to end: it ends in a character no word continues with, a
// top-up proved the boundary, more inline text follows it, or the generation stopped on its own.
bool finalLexicalBoundaryIsProven(std::string_view inlineSuggestion, const std::vector<std::string>& acceptanceUnits,
                                  const std::optional<AutocompleteScopedTokenEvidence>& terminalEvidence,
                                  bool terminalBoundaryOverride);

// A first unit that is punctuation (after its white space) in a fitted text with no letter or number.
bool isStandalonePunctuationSuggestion(std::string_view firstUnit, std::string_view fittedText);

// The leading units whose concatenation the covering text begins with, the covering text cut back
// to `within` when it runs past it.
std::vector<std::string> acceptanceUnitPrefix(const std::vector<std::string>& acceptanceUnits,
                                              std::optional<std::string_view> coveredBy, std::string_view within);

}  // namespace corvaline::AutocompleteSuggestionFitter
