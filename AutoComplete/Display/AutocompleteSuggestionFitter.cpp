#include "AutoComplete/Display/AutocompleteSuggestionFitter.h"

#include <algorithm>
#include <cmath>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Session/AutocompleteCharacters.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteSuggestionFitter {

namespace {

using StopReason = AutocompleteSuggestionFitStopReason;
using UnavailableReason = AutocompleteSuggestionFitUnavailableReason;

bool isValidWidth(double width) {
    return std::isfinite(width) && width >= 0;
}

std::size_t joinedSize(const std::vector<std::string>& units) {
    std::size_t size = 0;
    for (const std::string& unit : units) size += unit.size();
    return size;
}

// Whether any scalar of the character answers `test`; the character is decoded in place.
template <class Test>
bool anyScalar(std::string_view character, Test&& test) {
    for (std::size_t offset = 0; offset < character.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(character, offset);
        if (test(decoded.scalar)) return true;
        offset += decoded.length;
    }
    return false;
}

bool anyScalarInCategories(std::string_view character, std::initializer_list<text::GeneralCategory> categories) {
    return anyScalar(character, [&](char32_t scalar) {
        return std::find(categories.begin(), categories.end(), text::generalCategory(scalar)) != categories.end();
    });
}

bool isSuffixPunctuation(std::string_view character) {
    using enum text::GeneralCategory;
    return anyScalarInCategories(character,
                                 {connectorPunctuation, dashPunctuation, closePunctuation, finalPunctuation, otherPunctuation});
}

bool isPunctuation(std::string_view character) {
    return anyScalar(character, [](char32_t scalar) { return text::isPunctuation(scalar); });
}

bool isWordJoining(std::string_view character) {
    return character == "'" || character == "\u2019" || character == "-" || character == "_";
}

bool isLetterOrNumber(std::string_view character) {
    return AutocompleteTextUnit::isLetter(character) || AutocompleteTextUnit::isNumber(character);
}

std::string_view firstCharacter(std::string_view text) {
    // An ASCII byte followed by another (but CR by LF) or by nothing is a character of its own.
    const auto ascii = [&](std::size_t index) { return static_cast<unsigned char>(text[index]) < 0x80; };
    if (!text.empty() && ascii(0) && (text.size() == 1 || (ascii(1) && !(text[0] == '\r' && text[1] == '\n')))) {
        return text.substr(0, 1);
    }
    const std::vector<std::size_t> boundaries = text::graphemeBoundaries(text);
    return boundaries.size() < 2 ? std::string_view() : text.substr(0, boundaries[1]);
}

std::string_view lastCharacter(std::string_view text) { return text::lastGrapheme(text); }

int64_t characterCount(std::string_view text) {
    return static_cast<int64_t>(text::graphemeCount(text));
}

// Units of a usable list: present, and `inlineText` begins with their joined text, which is
// answered as that prefix of `inlineText`.
std::optional<std::string_view> usableJoinedText(const std::vector<std::string>* units,
                                                 std::string_view inlineText, bool requireNonEmptyUnits) {
    if (!units || units->empty()) return std::nullopt;
    if (requireNonEmptyUnits &&
        std::any_of(units->begin(), units->end(), [](const std::string& unit) { return unit.empty(); })) {
        return std::nullopt;
    }
    std::size_t size = 0;
    for (const std::string& unit : *units) {
        if (!AutocompleteUTF8Text::hasPrefix(unit, inlineText.substr(size))) return std::nullopt;
        size += unit.size();
    }
    if (size == 0) return std::nullopt;
    return inlineText.substr(0, size);
}

std::optional<InferenceGenerationTermination> terminationOf(const std::optional<AutocompleteScopedTokenEvidence>& evidence) {
    if (!evidence) return std::nullopt;
    return evidence->runtimeFacts.generationTermination();
}

}  // namespace

AutocompleteSuggestionFitOutcome fit(std::string_view chunk0, std::optional<std::string_view> chunk1,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk0Facts,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk1Facts,
                                     bool chunk0TerminalBoundaryProvenByTopUp,
                                     const std::optional<std::vector<std::string>>& authorizedVisibleAcceptanceUnits,
                                     const std::optional<std::vector<std::string>>& pendingVisibleAcceptanceUnits,
                                     std::string_view precedingText,
                                     const std::optional<AutocompleteCandidateQualityContext>& qualityContext,
                                     AutocompleteCandidateExtent candidateExtent, const SuggestionPlacement& placement,
                                     AutocompleteTextMeasuring& textMeasurer, int64_t maxAcceptanceUnits) {
    return fit(chunk0, chunk1, chunk0Facts, chunk1Facts, chunk0TerminalBoundaryProvenByTopUp,
               authorizedVisibleAcceptanceUnits ? &*authorizedVisibleAcceptanceUnits : nullptr,
               pendingVisibleAcceptanceUnits ? &*pendingVisibleAcceptanceUnits : nullptr, precedingText, qualityContext,
               candidateExtent, placement, textMeasurer, maxAcceptanceUnits);
}

namespace {

// How many bytes of the inline text the quality policy lets show now; units already authorized
// for display stay shown whatever the policy says now.
int64_t safeByteCountOf(std::string_view inlineText, const std::optional<AutocompleteCandidateQualityContext>& qualityContext,
                        AutocompleteCandidateExtent candidateExtent, std::optional<std::string_view> authorizedText) {
    const AutocompleteCandidateQualityPolicy::LogicalCandidate logical =
        AutocompleteCandidateQualityPolicy::logicalCandidateProjection(inlineText, qualityContext);
    const AutocompleteCandidatePrefixAuthorization authorization =
        AutocompleteCandidateQualityPolicy::absolutePrefixAuthorization(logical.text, candidateExtent);
    int64_t safeByteCount = std::max<int64_t>(
        0, std::min(authorization.absoluteSafeUTF8Count - logical.currentUTF8Range.lowerBound,
                    static_cast<int64_t>(inlineText.size())));
    if (authorizedText) safeByteCount = std::max(safeByteCount, static_cast<int64_t>(authorizedText->size()));
    return safeByteCount;
}

// How many leading units lie within the first `safeByteCount` bytes.
std::size_t safeUnitCountOf(const std::vector<std::string>& units, int64_t safeByteCount) {
    std::size_t safeUnitCount = 0;
    for (std::size_t cumulative = 0; safeUnitCount < units.size(); ++safeUnitCount) {
        cumulative += units[safeUnitCount].size();
        if (cumulative > static_cast<uint64_t>(safeByteCount)) break;
    }
    return safeUnitCount;
}

// The caret line's width left for the suggestion, measured in the placement's font.
struct InlineWidth {
    AutocompleteTextMeasuring& textMeasurer;
    AutocompleteTextStyle style;
    double remainingWidth;

    bool fits(std::string_view text) const {
        const double width = textMeasurer.width(text, style);
        return isValidWidth(width) && width <= remainingWidth;
    }
};

// The leading units that fit the line and the unit limit, the first one known to fit.
struct WidthFit {
    std::size_t count = 1;
    std::size_t size = 0;
    std::optional<StopReason> stopReason;
};

// The units are a byte prefix of the inline text, so every run of leading units is viewed in it.
WidthFit fitToWidth(const std::vector<std::string>& units, std::size_t safeUnitCount, std::string_view inlineText,
                    const InlineWidth& line, int64_t maxAcceptanceUnits) {
    WidthFit fit{.count = 1, .size = units.front().size(), .stopReason = std::nullopt};
    for (std::size_t index = 1; index < safeUnitCount; ++index) {
        if (static_cast<int64_t>(fit.count) >= maxAcceptanceUnits) {
            fit.stopReason = StopReason::visibleUnitLimit;
            break;
        }
        if (!line.fits(inlineText.substr(0, fit.size + units[index].size()))) {
            fit.stopReason = StopReason::widthLimit;
            break;
        }
        ++fit.count;
        fit.size += units[index].size();
    }
    return fit;
}

bool isCutShort(std::optional<InferenceGenerationTermination> termination) {
    return termination == InferenceGenerationTermination::visibleTokenBudget ||
           termination == InferenceGenerationTermination::healingReplayLimit ||
           termination == InferenceGenerationTermination::modelTokenLimit;
}

// A suggestion of punctuation alone, cut short: only the units already covered (authorized, or
// chunk 0's when the top-up proved its boundary) are shown.
AutocompleteSuggestionFitOutcome coveredPunctuationOutcome(const std::vector<std::string>& fitted,
                                                           std::optional<std::string_view> authorizedText,
                                                           std::string_view chunk0, bool chunk0TerminalBoundaryProvenByTopUp,
                                                           std::string_view inlineText, const InlineWidth& line,
                                                           std::optional<InferenceGenerationTermination> termination) {
    std::vector<std::string> covered = acceptanceUnitPrefix(fitted, authorizedText, inlineText);
    if (chunk0TerminalBoundaryProvenByTopUp) {
        std::vector<std::string> coveredByChunk0 = acceptanceUnitPrefix(fitted, chunk0, inlineText);
        if (joinedSize(coveredByChunk0) > joinedSize(covered)) covered = std::move(coveredByChunk0);
    }
    if (covered.empty()) {
        return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::unprovenFinalLexicalBoundary);
    }
    std::string coveredText(inlineText.substr(0, joinedSize(covered)));
    const double width = line.textMeasurer.width(coveredText, line.style);
    if (!isValidWidth(width)) return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::noInlineWidth);
    const int64_t sourceLength = characterCount(inlineText);
    const int64_t coveredLength = characterCount(coveredText);
    return AutocompleteSuggestionFitOutcome::fitted(AutocompleteFittedSuggestion{
        .suggestionText = std::move(coveredText),
        .acceptanceUnits = std::move(covered),
        .requiredInlineWidth = width,
        .stopReason = StopReason::unprovenFinalLexicalBoundary,
        .sourceInlineTextLength = sourceLength,
        .remainingInlineTextLength = sourceLength - coveredLength,
        .terminalGenerationTermination = termination,
    });
}

}  // namespace

AutocompleteSuggestionFitOutcome fit(std::string_view chunk0, std::optional<std::string_view> chunk1,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk0Facts,
                                     const std::optional<AutocompleteScopedTokenEvidence>& chunk1Facts,
                                     bool chunk0TerminalBoundaryProvenByTopUp,
                                     const std::vector<std::string>* authorizedVisibleAcceptanceUnits,
                                     const std::vector<std::string>* pendingVisibleAcceptanceUnits,
                                     std::string_view precedingText,
                                     const std::optional<AutocompleteCandidateQualityContext>& qualityContext,
                                     AutocompleteCandidateExtent candidateExtent, const SuggestionPlacement& placement,
                                     AutocompleteTextMeasuring& textMeasurer, int64_t maxAcceptanceUnits) {
    // The candidate is joined only when a second chunk follows the first.
    std::string joinedCandidate;
    if (chunk1) {
        joinedCandidate.reserve(chunk0.size() + chunk1->size());
        joinedCandidate.append(chunk0).append(*chunk1);
    }
    const std::string_view inlineText = AutocompleteTextUnit::inlineSuggestionPrefix(chunk1 ? joinedCandidate : chunk0);
    if (!hasValidBoundary(inlineText, precedingText)) {
        return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::invalidBoundary);
    }

    const std::optional<std::string_view> authorizedText =
        usableJoinedText(authorizedVisibleAcceptanceUnits, inlineText, true);
    const std::optional<std::string_view> pendingText = usableJoinedText(pendingVisibleAcceptanceUnits, inlineText, false);
    const int64_t safeByteCount = safeByteCountOf(inlineText, qualityContext, candidateExtent, authorizedText);

    std::vector<std::string> units;
    if (authorizedText) {
        units = AutocompleteTextUnit::acceptanceUnits(inlineText, *authorizedVisibleAcceptanceUnits);
    } else if (pendingText) {
        units = AutocompleteTextUnit::acceptanceUnits(inlineText, *pendingVisibleAcceptanceUnits);
    } else {
        units = AutocompleteTextUnit::acceptanceUnits(inlineText, std::nullopt);
    }

    const std::optional<AutocompleteScopedTokenEvidence>& terminalEvidence = chunk1 ? chunk1Facts : chunk0Facts;
    const bool boundaryOverride = !chunk1 && chunk0TerminalBoundaryProvenByTopUp;
    bool lastUnitKept = true;
    if (!finalLexicalBoundaryIsProven(inlineText, units, terminalEvidence, boundaryOverride) &&
        (authorizedText ? authorizedText->size() : 0) < joinedSize(units)) {
        units.pop_back();
        lastUnitKept = false;
    }

    const std::size_t safeUnitCount = safeUnitCountOf(units, safeByteCount);
    if (safeUnitCount == 0) {
        if (!units.empty()) return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::progressiveSafetyLimit);
        return AutocompleteSuggestionFitOutcome::unavailable(lastUnitKept ? UnavailableReason::noFirstAcceptanceUnit
                                                                          : UnavailableReason::unprovenFinalLexicalBoundary);
    }

    const double remainingWidth = placement.remainingInlineWidth;
    if (!std::isfinite(remainingWidth) || remainingWidth <= 0) {
        return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::noInlineWidth);
    }
    const InlineWidth line{
        .textMeasurer = textMeasurer,
        .style = {.fontName = placement.fontName, .fontSize = placement.fontSize, .lineHeight = placement.lineHeight},
        .remainingWidth = remainingWidth};
    if (!line.fits(units.front())) {
        return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::firstAcceptanceUnitWidthLimit);
    }

    const WidthFit widthFit = fitToWidth(units, safeUnitCount, inlineText, line, maxAcceptanceUnits);
    const StopReason stopReason = widthFit.stopReason            ? *widthFit.stopReason
                                  : safeUnitCount < units.size() ? StopReason::progressiveSafetyLimit
                                  : lastUnitKept                 ? StopReason::inputExhausted
                                                                 : StopReason::unprovenFinalLexicalBoundary;
    units.resize(widthFit.count);
    std::vector<std::string>& fitted = units;
    const std::string_view fittedText = inlineText.substr(0, widthFit.size);
    const std::string_view remainder = inlineText.substr(fittedText.size());
    const std::optional<InferenceGenerationTermination> termination = terminationOf(terminalEvidence);

    // Punctuation alone that ends where the generation was cut short may be the start of something
    // else: show only what was already covered.
    if (isStandalonePunctuationSuggestion(fitted.front(), fittedText) && remainder.empty() && isCutShort(termination)) {
        return coveredPunctuationOutcome(fitted, authorizedText, chunk0, chunk0TerminalBoundaryProvenByTopUp, inlineText,
                                         line, termination);
    }

    const double width = textMeasurer.width(fittedText, line.style);
    if (!isValidWidth(width)) return AutocompleteSuggestionFitOutcome::unavailable(UnavailableReason::noInlineWidth);
    return AutocompleteSuggestionFitOutcome::fitted(AutocompleteFittedSuggestion{
        .suggestionText = std::string(fittedText),
        .acceptanceUnits = std::move(fitted),
        .requiredInlineWidth = width,
        .stopReason = stopReason,
        .sourceInlineTextLength = characterCount(inlineText),
        .remainingInlineTextLength = characterCount(remainder),
        .terminalGenerationTermination = termination,
    });
}

bool hasValidBoundary(std::string_view suggestion, std::string_view precedingText) {
    if (precedingText.empty() || suggestion.empty()) return true;
    if (!AutocompleteTextUnit::isWhitespace(lastCharacter(precedingText))) return true;
    const std::string_view first = firstCharacter(suggestion);
    return !AutocompleteTextUnit::isWhitespace(first) && !AutocompleteTextUnit::isApostrophe(first) &&
           !isSuffixPunctuation(first);
}

bool finalLexicalBoundaryIsProven(std::string_view inlineSuggestion, const std::vector<std::string>& acceptanceUnits,
                                  const std::optional<AutocompleteScopedTokenEvidence>& terminalEvidence,
                                  bool terminalBoundaryOverride) {
    if (acceptanceUnits.empty() || acceptanceUnits.back().empty()) return true;
    const std::string_view last = lastCharacter(acceptanceUnits.back());
    if (!isLetterOrNumber(last) && !isWordJoining(last)) return true;
    if (terminalBoundaryOverride) return true;
    if (joinedSize(acceptanceUnits) >= inlineSuggestion.size()) {
        const std::optional<InferenceGenerationTermination> termination = terminationOf(terminalEvidence);
        return termination == InferenceGenerationTermination::stopToken ||
               termination == InferenceGenerationTermination::inlineBoundary;
    }
    return true;
}

bool isStandalonePunctuationSuggestion(std::string_view firstUnit, std::string_view fittedText) {
    const AutocompleteCharacters unit(firstUnit);
    std::size_t index = 0;
    while (index < unit.count() && AutocompleteTextUnit::isWhitespace(unit[index])) ++index;
    if (index == unit.count()) return false;
    const std::string_view first = unit[index];
    if (isLetterOrNumber(first) || !isPunctuation(first)) return false;
    const AutocompleteCharacters characters(fittedText);
    for (std::size_t character = 0; character < characters.count(); ++character) {
        if (isLetterOrNumber(characters[character])) return false;
    }
    return true;
}

std::vector<std::string> acceptanceUnitPrefix(const std::vector<std::string>& acceptanceUnits,
                                              std::optional<std::string_view> coveredBy, std::string_view within) {
    if (!coveredBy || coveredBy->empty()) return {};
    std::string_view covering = *coveredBy;
    if (!AutocompleteUTF8Text::hasPrefix(covering, within)) {
        if (!AutocompleteUTF8Text::hasPrefix(within, covering)) return {};
        covering = within;
    }
    std::vector<std::string> covered;
    std::size_t offset = 0;
    for (const std::string& unit : acceptanceUnits) {
        if (!AutocompleteUTF8Text::hasPrefix(unit, covering.substr(offset))) break;
        offset += unit.size();
        covered.push_back(unit);
    }
    return covered;
}

}  // namespace corvaline::AutocompleteSuggestionFitter
