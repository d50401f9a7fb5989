#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AutoComplete/Policy/AutocompleteCandidateExtent.h"
#include "AutoComplete/Policy/AutocompleteCandidatePrefixAuthorization.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityContext.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityEvaluation.h"
#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline::AutocompleteCandidateQualityPolicy {

// Judges model text before any of it may be shown. Rules about seams and loops see the logical
// candidate: what this suggestion already offered, followed by the new continuation.

// Rejects text with nothing usable inline, an incoherent seam or a runaway loop; otherwise accepts
// it and says how many of its bytes may be shown now. `evidence` is scoped to exactly `continuation`.
AutocompleteCandidateQualityEvaluation evaluateModelContinuation(
    std::string_view continuation, const std::optional<AutocompleteScopedTokenEvidence>& evidence,
    const std::optional<AutocompleteCandidateQualityContext>& context, AutocompleteCandidateExtent extent);

struct LogicalCandidate {
    std::string text;
    // Where the current text lies in `text`.
    AutocompleteUTF8Text::Range currentUTF8Range;
};

// The context's continuation prefix (nothing without a context) followed by the current text.
LogicalCandidate logicalCandidateProjection(std::string_view currentText,
                                            const std::optional<AutocompleteCandidateQualityContext>& context);

// How much of a whole logical candidate may be shown: all of a complete one; a progressive one up to
// its earliest open risk. The current range is the whole text.
AutocompleteCandidatePrefixAuthorization absolutePrefixAuthorization(std::string_view text, AutocompleteCandidateExtent extent);

// Byte offset of the first character beyond the allowance of a repeated block (3 to 32 characters,
// holding a letter or number, compared in lower case), or absent. A final copy cut short by the
// end of the text counts only when `acceptsPartialFinalRepetition`.
std::optional<int64_t> pathologicalCharacterLoopUTF8Start(std::string_view text, bool acceptsPartialFinalRepetition);

// A seam no writer produces: a replacement character or a lone mark first, or, after white space,
// closing punctuation, a single full stop or a contraction's tail.
bool hasIncoherentBoundaryArtifact(std::string_view text);

}  // namespace corvaline::AutocompleteCandidateQualityPolicy
