#pragma once

#include <string_view>

namespace corvaline {

// The open risks that keep the end of a progressive candidate from being shown yet.
enum class AutocompleteCandidateQualityRule {
    pathologicalCharacterLoop,
    ambiguousLeadingPunctuation,
    terminalPunctuationJoin,
    terminalNumericJoin,
};

std::string_view name(AutocompleteCandidateQualityRule rule);

}  // namespace corvaline
