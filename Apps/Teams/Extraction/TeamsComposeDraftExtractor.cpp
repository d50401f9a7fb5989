#include "Apps/Teams/Extraction/TeamsComposeDraftExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

using Extractor = TeamsComposeDraftExtractor;
using BranchObservation = Extractor::BranchObservation;

std::optional<BranchObservation> observeBranch(const AXUIElement& element, const Extractor::Reader& reader, int depth,
                                               int& visitedNodeCount) {
    constexpr float structureTimeout = Extractor::structureReadTimeout;
    if (depth > Extractor::depthLimit || visitedNodeCount >= Extractor::nodeBudget) return std::nullopt;
    ++visitedNodeCount;
    const auto role = reader.stringAttribute("AXRole", element, structureTimeout).value_or("");
    const auto subrole = reader.stringAttribute("AXSubrole", element, structureTimeout).value_or("");
    BranchObservation observation{.containsQuotedCard = subrole == Extractor::quotedCardSubrole,
                                  .staticTextValues = {}};
    if (role == "AXStaticText") {
        auto value = reader.stringAttribute("AXValue", element, Extractor::valueReadTimeout);
        if (!value) return std::nullopt;
        observation.staticTextValues.push_back(std::move(*value));
    }
    const auto children = reader.childrenResult(element, structureTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return std::nullopt;
    if (const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>()) {
        const size_t count = std::min(available->value.size(), Extractor::childCap);
        for (size_t position = 0; position < count; ++position) {
            auto child = observeBranch(available->value[position], reader, depth + 1, visitedNodeCount);
            if (!child) return std::nullopt;
            observation.containsQuotedCard = observation.containsQuotedCard || child->containsQuotedCard;
            for (auto& value : child->staticTextValues) observation.staticTextValues.push_back(std::move(value));
        }
    }
    return observation;
}

}  // namespace

std::optional<TeamsComposeDraftObservation> TeamsComposeDraftExtractor::extract(const std::string& rawDraft,
                                                                                const TeamsTextRange& selectedRange,
                                                                                const AXUIElement& element,
                                                                                const Reader& reader) {
    const auto children = reader.childrenResult(element, structureReadTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return std::nullopt;
    const auto items = children.availableValue().value_or(std::vector<AXUIElement>{});
    const size_t count = std::min(items.size(), childCap);
    int visitedNodeCount = 0;
    std::vector<BranchObservation> branches;
    for (size_t position = 0; position < count; ++position) {
        auto branch = observeBranch(items[position], reader, 0, visitedNodeCount);
        if (!branch) return std::nullopt;
        branches.push_back(std::move(*branch));
    }
    return resolve(rawDraft, selectedRange, branches);
}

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
