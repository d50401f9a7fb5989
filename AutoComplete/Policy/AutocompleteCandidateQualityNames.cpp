#include "AutoComplete/Policy/AutocompleteCandidateExtent.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityRejectionReason.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityRule.h"

namespace corvaline {

std::string_view name(AutocompleteCandidateExtent extent) {
    switch (extent) {
        case AutocompleteCandidateExtent::progressive: return "progressive";
        case AutocompleteCandidateExtent::complete: return "complete";
    }
    return {};
}

std::string_view name(AutocompleteCandidateQualityRule rule) {
    switch (rule) {
        case AutocompleteCandidateQualityRule::pathologicalCharacterLoop: return "pathologicalCharacterLoop";
        case AutocompleteCandidateQualityRule::ambiguousLeadingPunctuation: return "ambiguousLeadingPunctuation";
        case AutocompleteCandidateQualityRule::terminalPunctuationJoin: return "terminalPunctuationJoin";
        case AutocompleteCandidateQualityRule::terminalNumericJoin: return "terminalNumericJoin";
    }
    return {};
}

std::string_view name(AutocompleteCandidateQualityRejectionReason reason) {
    switch (reason) {
        case AutocompleteCandidateQualityRejectionReason::noUsableInlineContinuation: return "noUsableInlineContinuation";
        case AutocompleteCandidateQualityRejectionReason::repetitiveOutput: return "repetitiveOutput";
        case AutocompleteCandidateQualityRejectionReason::incoherentBoundaryArtifact: return "incoherentBoundaryArtifact";
    }
    return {};
}

}  // namespace corvaline
