#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"

#include <algorithm>
#include <utility>

#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

std::string_view name(AutocompleteScopedTokenEvidenceAvailability availability) {
    using enum AutocompleteScopedTokenEvidenceAvailability;
    switch (availability) {
        case exactModelContinuation: return "exactModelContinuation";
        case exactLocalProjection: return "exactLocalProjection";
        case unavailableMissingVisibleTokenFacts: return "unavailableMissingVisibleTokenFacts";
        case unavailableAfterCandidateTransformation: return "unavailableAfterCandidateTransformation";
        case unavailableAfterNonExactProjection: return "unavailableAfterNonExactProjection";
        case unavailableAfterChunkMerge: return "unavailableAfterChunkMerge";
        case invalidRuntimeAlignment: return "invalidRuntimeAlignment";
    }
    return {};
}

bool isExact(AutocompleteScopedTokenEvidenceAvailability availability) {
    return availability == AutocompleteScopedTokenEvidenceAvailability::exactModelContinuation ||
           availability == AutocompleteScopedTokenEvidenceAvailability::exactLocalProjection;
}

bool AutocompleteScopedTokenEvidence::factLiesIn(const InferenceVisibleTokenFact& fact, std::string_view bytes) {
    if (fact.utf8Length < 0 || static_cast<uint64_t>(fact.utf8Length) != fact.text.size()) return false;
    if (!AutocompleteUTF8Text::rangeIsWithin(fact.utf8Offset, fact.utf8Length, bytes.size())) return false;
    return bytes.substr(static_cast<std::size_t>(fact.utf8Offset), fact.text.size()) == fact.text;
}

bool AutocompleteScopedTokenEvidence::validatesExactCoverage(std::string_view text,
                                                             const std::vector<InferenceVisibleTokenFact>& facts) {
    if (text.empty()) return facts.empty();
    // Facts come in text order from the model: then they are swept as they stand, without
    // sorting a copy.
    std::size_t lastStart = 0;
    bool inOrder = true;
    for (const InferenceVisibleTokenFact& fact : facts) {
        if (fact.utf8Length <= 0) continue;
        if (!factLiesIn(fact, text)) return false;
        const auto start = static_cast<std::size_t>(fact.utf8Offset);
        inOrder = inOrder && start >= lastStart;
        lastStart = start;
    }
    std::size_t covered = 0;
    if (inOrder) {
        for (const InferenceVisibleTokenFact& fact : facts) {
            if (fact.utf8Length <= 0) continue;
            const auto start = static_cast<std::size_t>(fact.utf8Offset);
            if (start > covered) return false;
            covered = std::max(covered, start + fact.text.size());
        }
        return covered >= text.size();
    }

    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ranges.reserve(facts.size());
    for (const InferenceVisibleTokenFact& fact : facts) {
        if (fact.utf8Length <= 0) continue;
        const auto start = static_cast<std::size_t>(fact.utf8Offset);
        ranges.emplace_back(start, start + fact.text.size());
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto& [start, end] : ranges) {
        if (start > covered) return false;
        covered = std::max(covered, end);
        if (covered >= text.size()) return true;
    }
    return false;
}

}  // namespace corvaline
