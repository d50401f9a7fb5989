#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsComposeDraftExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <algorithm>

namespace corvaline {

std::optional<TeamsComposeDraftObservation> TeamsComposeDraftExtractor::resolve(
    const std::string& rawDraft, const TeamsTextRange& selectedRange, const std::vector<BranchObservation>& branches) {
    bool holdsQuotedCard = false;
    std::vector<std::string> outsideTexts;
    for (const auto& branch : branches) {
        if (branch.containsQuotedCard) {
            // Whatever else a card's branch holds belongs to the card.
            holdsQuotedCard = true;
            continue;
        }
        for (const auto& value : branch.staticTextValues) {
            if (!value.empty()) outsideTexts.push_back(value);
        }
    }

    std::string draft;
    if (!holdsQuotedCard) {
        const bool carried = std::any_of(outsideTexts.begin(), outsideTexts.end(), [&](const std::string& value) {
            return text::canonicallyEquivalent(value, rawDraft);
        });
        if (carried) {
            draft = rawDraft;
        } else if (!rawDraft.empty()) {
            // A value no static text carries is taken for an empty composer (a placeholder the
            // host reports as the value) only with nothing else below it and the caret at 0.
            const bool placeholderShape =
                outsideTexts.empty() && selectedRange == TeamsTextRange{.location = 0, .length = 0};
            if (!placeholderShape) return std::nullopt;
        }
    } else if (auto suffix = longestSuffix(rawDraft, outsideTexts)) {
        draft = std::move(*suffix);
    } else if (!outsideTexts.empty()) {
        return std::nullopt;
    }

    const int64_t rawLength = static_cast<int64_t>(text::utf16Length(rawDraft));
    const int64_t draftLength = static_cast<int64_t>(text::utf16Length(draft));
    const int64_t prefixLength = rawLength - draftLength;
    if (prefixLength < 0) return std::nullopt;

    TeamsTextRange draftSelection;
    if (!draft.empty()) {
        draftSelection = TeamsTextRange{.location = selectedRange.location - prefixLength,
                                        .length = selectedRange.length};
        if (draftSelection.location < 0 || draftSelection.length < 0 ||
            draftSelection.location + draftSelection.length > draftLength) {
            return std::nullopt;
        }
    }

    std::optional<TeamsQuotedPrefixEvidence> prefix;
    if (holdsQuotedCard) {
        const auto end = text::utf8OffsetFromUTF16(rawDraft, static_cast<size_t>(prefixLength));
        if (!end) return std::nullopt;
        const auto boundaries = text::graphemeBoundaries(rawDraft);
        if (!std::binary_search(boundaries.begin(), boundaries.end(), *end)) return std::nullopt;
        prefix = TeamsQuotedPrefixEvidence{.rawText = rawDraft.substr(0, *end)};
    }
    return TeamsComposeDraftObservation{
        .draft = std::move(draft), .draftSelection = draftSelection, .quotedPrefixEvidence = std::move(prefix)};
}

std::optional<std::string> TeamsComposeDraftExtractor::longestSuffix(std::string_view raw,
                                                                     const std::vector<std::string>& candidates) {
    const std::string* longest = nullptr;
    size_t longestLength = 0;
    for (const auto& candidate : candidates) {
        if (!SuggestionTextBytes::hasSuffix(raw, candidate)) continue;
        const size_t length = text::utf16Length(candidate);
        if (!longest || length > longestLength) {
            longest = &candidate;
            longestLength = length;
        }
    }
    if (!longest) return std::nullopt;
    return *longest;
}

}  // namespace corvaline
