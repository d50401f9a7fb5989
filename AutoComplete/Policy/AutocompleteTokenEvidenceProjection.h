#pragma once

#include <optional>
#include <string_view>

#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "InferenceContracts/InferenceTokenDistributionFacts.h"

namespace corvaline::AutocompleteTokenEvidenceProjection {

// Evidence for a text exactly as the model produced it: every visible fact when they cover the
// text exactly, otherwise no facts and the reason (none given, or not lining up with the text).
AutocompleteScopedTokenEvidence modelContinuation(std::string_view text, const InferenceTokenDistributionFacts& facts);

// Evidence carried from a source text onto a byte range of it. Facts are clipped to the range and
// kept only while they stay exact; otherwise the evidence stays with no facts, marked non-exact.
std::optional<AutocompleteScopedTokenEvidence> project(std::string_view sourceText, AutocompleteUTF8Text::Range utf8Range,
                                                       const std::optional<AutocompleteScopedTokenEvidence>& facts);

// The evidence of a byte suffix of the source; a text that is not a byte suffix keeps no facts.
std::optional<AutocompleteScopedTokenEvidence> keepingSuffix(std::string_view suffix, std::string_view sourceText,
                                                             const std::optional<AutocompleteScopedTokenEvidence>& facts);

}  // namespace corvaline::AutocompleteTokenEvidenceProjection
