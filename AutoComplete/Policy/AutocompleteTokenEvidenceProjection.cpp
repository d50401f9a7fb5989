#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"

#include <algorithm>
#include <vector>

#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteTokenEvidenceProjection {

namespace {

AutocompleteScopedTokenEvidence nonExact(const AutocompleteScopedTokenEvidence& evidence) {
    return AutocompleteScopedTokenEvidence{
        .runtimeFacts = evidence.runtimeFacts,
        .visibleTokenFacts = {},
        .availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterNonExactProjection,
    };
}

}  // namespace

AutocompleteScopedTokenEvidence modelContinuation(std::string_view text, const InferenceTokenDistributionFacts& facts) {
    const std::vector<InferenceVisibleTokenFact>& visible = facts.visibleTokenFacts();
    if (AutocompleteScopedTokenEvidence::validatesExactCoverage(text, visible)) {
        return {.runtimeFacts = facts,
                .visibleTokenFacts = visible,
                .availability = AutocompleteScopedTokenEvidenceAvailability::exactModelContinuation};
    }
    return {.runtimeFacts = facts,
            .visibleTokenFacts = {},
            .availability = visible.empty() ? AutocompleteScopedTokenEvidenceAvailability::unavailableMissingVisibleTokenFacts
                                            : AutocompleteScopedTokenEvidenceAvailability::invalidRuntimeAlignment};
}

std::optional<AutocompleteScopedTokenEvidence> project(std::string_view sourceText, AutocompleteUTF8Text::Range utf8Range,
                                                       const std::optional<AutocompleteScopedTokenEvidence>& facts) {
    if (!facts) return std::nullopt;
    const AutocompleteScopedTokenEvidence& evidence = *facts;
    if (!evidence.isExact() || evidence.visibleTokenFacts.empty()) return nonExact(evidence);
    const int64_t lower = utf8Range.lowerBound;
    const int64_t upper = utf8Range.upperBound;
    if (lower < 0 || upper <= lower || static_cast<uint64_t>(upper) > sourceText.size()) return nonExact(evidence);

    std::vector<InferenceVisibleTokenFact> kept;
    kept.reserve(evidence.visibleTokenFacts.size());
    for (const InferenceVisibleTokenFact& fact : evidence.visibleTokenFacts) {
        if (!AutocompleteScopedTokenEvidence::factLiesIn(fact, sourceText)) return nonExact(evidence);
        // Both ends lie within the source, so none of this arithmetic can overflow.
        const int64_t start = std::max(fact.utf8Offset, lower);
        const int64_t end = std::min(fact.utf8Offset + fact.utf8Length, upper);
        if (end <= start) continue;
        const std::string_view clipped =
            sourceText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        if (!text::isValidUTF8(clipped)) return nonExact(evidence);
        InferenceVisibleTokenFact projected = fact;
        projected.text = std::string(clipped);
        projected.utf8Offset = start - lower;
        projected.utf8Length = end - start;
        kept.push_back(std::move(projected));
    }

    const std::string_view rangeText =
        sourceText.substr(static_cast<std::size_t>(lower), static_cast<std::size_t>(upper - lower));
    if (!text::isValidUTF8(rangeText) || kept.empty() ||
        !AutocompleteScopedTokenEvidence::validatesExactCoverage(rangeText, kept)) {
        return nonExact(evidence);
    }
    return AutocompleteScopedTokenEvidence{.runtimeFacts = evidence.runtimeFacts,
                                           .visibleTokenFacts = std::move(kept),
                                           .availability = AutocompleteScopedTokenEvidenceAvailability::exactLocalProjection};
}

std::optional<AutocompleteScopedTokenEvidence> keepingSuffix(std::string_view suffix, std::string_view sourceText,
                                                             const std::optional<AutocompleteScopedTokenEvidence>& facts) {
    if (AutocompleteUTF8Text::hasSuffix(suffix, sourceText)) {
        const auto size = static_cast<int64_t>(sourceText.size());
        return project(sourceText, {.lowerBound = size - static_cast<int64_t>(suffix.size()), .upperBound = size}, facts);
    }
    if (!facts) return std::nullopt;
    return nonExact(*facts);
}

}  // namespace corvaline::AutocompleteTokenEvidenceProjection
