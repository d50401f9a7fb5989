#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "AutoComplete/Session/AutocompleteCharacters.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteCandidateQualityPolicy {

namespace {

using Rule = AutocompleteCandidateQualityRule;
using Reason = AutocompleteCandidateQualityRejectionReason;
using Range = AutocompleteUTF8Text::Range;

struct OpenRisk {
    Rule rule;
    int64_t start;
};

std::size_t leadingWhitespaceCount(const AutocompleteCharacters& characters) {
    std::size_t count = 0;
    while (count < characters.count() && AutocompleteTextUnit::isWhitespace(characters[count])) ++count;
    return count;
}

std::optional<OpenRisk> openLeadingPunctuationRisk(const AutocompleteCharacters& characters) {
    const std::size_t restStart = characters.byteOffset(leadingWhitespaceCount(characters));
    const std::string_view rest = characters.text().substr(restStart);
    if (rest != "." && rest != "..") return std::nullopt;
    return OpenRisk{Rule::ambiguousLeadingPunctuation, static_cast<int64_t>(restStart)};
}

std::optional<OpenRisk> openTerminalPunctuationJoinRisk(const AutocompleteCharacters& characters) {
    if (characters.empty()) return std::nullopt;
    const std::size_t last = characters.count() - 1;
    if (characters[last] != "," && characters[last] != ";") return std::nullopt;
    return OpenRisk{Rule::terminalPunctuationJoin, static_cast<int64_t>(characters.byteOffset(last))};
}

std::optional<OpenRisk> openTerminalNumericJoinRisk(const AutocompleteCharacters& characters) {
    if (characters.count() < 2) return std::nullopt;
    const std::size_t last = characters.count() - 1;
    constexpr std::array<std::string_view, 5> joiners{".", ",", ":", "/", "-"};
    if (std::find(joiners.begin(), joiners.end(), characters[last]) == joiners.end()) return std::nullopt;
    if (!AutocompleteTextUnit::isNumber(characters[last - 1])) return std::nullopt;
    return OpenRisk{Rule::terminalNumericJoin, static_cast<int64_t>(characters.byteOffset(last))};
}

int64_t clampedSafeCount(int64_t absoluteSafeCount, Range current) {
    return std::max<int64_t>(0, std::min(absoluteSafeCount - current.lowerBound, current.count()));
}

// True when the character, taken whole and decoded with repair, is the replacement character.
bool isReplacementCharacter(std::string_view character) {
    const std::vector<char32_t> scalars = text::scalars(character);
    return scalars.size() == 1 && scalars.front() == U'\uFFFD';
}

bool consistsOfCombiningMarks(std::string_view character) {
    const std::vector<char32_t> scalars = text::scalars(character);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        using enum text::GeneralCategory;
        const text::GeneralCategory category = text::generalCategory(scalar);
        return category == nonspacingMark || category == spacingMark || category == enclosingMark;
    });
}

AutocompleteCandidatePrefixAuthorization taintedPrefixAuthorization(Reason reason, std::string_view logicalText,
                                                                    const AutocompleteCandidatePrefixAuthorization& open,
                                                                    std::optional<int64_t> loopStart) {
    int64_t safe = 0;
    switch (reason) {
        case Reason::noUsableInlineContinuation:
            safe = static_cast<int64_t>(AutocompleteTextUnit::inlineSuggestionPrefix(logicalText).size());
            break;
        case Reason::repetitiveOutput: safe = loopStart.value_or(0); break;
        case Reason::incoherentBoundaryArtifact:
            safe = open.limit ? open.limit->unsafeUTF8Range().lowerBound : 0;
            break;
    }
    const auto logicalCount = static_cast<int64_t>(logicalText.size());
    safe = std::clamp<int64_t>(safe, 0, logicalCount);
    return AutocompleteCandidatePrefixAuthorization{
        .safeUTF8Count = clampedSafeCount(safe, open.currentUTF8Range),
        .absoluteSafeUTF8Count = safe,
        .currentUTF8Range = open.currentUTF8Range,
        .logicalContinuationUTF8Count = logicalCount,
        .limit = AutocompleteCandidatePrefixAuthorization::Limit::tainted(
            reason, {.lowerBound = safe, .upperBound = logicalCount}),
    };
}

std::string evidenceReason(std::string_view base, const std::optional<AutocompleteScopedTokenEvidence>& evidence) {
    std::string reason(base);
    reason += ':';
    reason += evidence ? name(evidence->availability) : std::string_view("missingTokenFacts");
    return reason;
}

AutocompleteCandidateQualityEvidence acceptedEvidence(const std::optional<AutocompleteScopedTokenEvidence>& evidence,
                                                      bool hasContext) {
    if (!evidence) {
        if (hasContext) return AutocompleteCandidateQualityEvidence::accepted("contextChecksAppliedWithoutTokenFacts");
        return AutocompleteCandidateQualityEvidence::unavailable();
    }
    std::string reason(name(evidence->availability));
    reason += hasContext ? ":withContext" : ":withoutContext";
    return AutocompleteCandidateQualityEvidence::accepted(std::move(reason));
}

bool isWhitespaceOnly(std::string_view text) {
    const std::vector<std::string_view> characters = text::graphemes(text);
    return std::all_of(characters.begin(), characters.end(), AutocompleteTextUnit::isWhitespace);
}

}  // namespace

LogicalCandidate logicalCandidateProjection(std::string_view currentText,
                                            const std::optional<AutocompleteCandidateQualityContext>& context) {
    std::string text = context ? context->continuationPrefix : std::string();
    const auto start = static_cast<int64_t>(text.size());
    text.append(currentText);
    const auto end = static_cast<int64_t>(text.size());
    return LogicalCandidate{.text = std::move(text), .currentUTF8Range = {.lowerBound = start, .upperBound = end}};
}

AutocompleteCandidatePrefixAuthorization absolutePrefixAuthorization(std::string_view text, AutocompleteCandidateExtent extent) {
    const auto size = static_cast<int64_t>(text.size());
    AutocompleteCandidatePrefixAuthorization authorization{
        .safeUTF8Count = size,
        .absoluteSafeUTF8Count = size,
        .currentUTF8Range = {.lowerBound = 0, .upperBound = size},
        .logicalContinuationUTF8Count = size,
        .limit = std::nullopt,
    };
    if (extent == AutocompleteCandidateExtent::complete) return authorization;

    const AutocompleteCharacters characters(text);
    std::vector<OpenRisk> risks;
    if (const std::optional<int64_t> loop = pathologicalCharacterLoopUTF8Start(text, true)) {
        risks.push_back({Rule::pathologicalCharacterLoop, *loop});
    }
    for (const std::optional<OpenRisk>& risk : {openLeadingPunctuationRisk(characters),
                                                openTerminalPunctuationJoinRisk(characters),
                                                openTerminalNumericJoinRisk(characters)}) {
        if (risk) risks.push_back(*risk);
    }
    if (risks.empty()) return authorization;

    // The earliest risk wins; on a tie, the rule whose raw value sorts first.
    const OpenRisk first = *std::min_element(risks.begin(), risks.end(), [](const OpenRisk& a, const OpenRisk& b) {
        if (a.start != b.start) return a.start < b.start;
        return name(a.rule) < name(b.rule);
    });
    authorization.safeUTF8Count = first.start;
    authorization.absoluteSafeUTF8Count = first.start;
    authorization.limit = AutocompleteCandidatePrefixAuthorization::Limit::openRisk(
        first.rule, {.lowerBound = first.start, .upperBound = size});
    return authorization;
}

std::optional<int64_t> pathologicalCharacterLoopUTF8Start(std::string_view text, bool acceptsPartialFinalRepetition) {
    const AutocompleteCharacters characters(text);
    const std::size_t count = characters.count();
    if (count < 6) return std::nullopt;
    const std::size_t largestPeriod = count >= 64 ? 32 : count / 2;

    std::vector<std::string> lowered;
    std::vector<bool> lexical;
    lowered.reserve(count);
    lexical.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::string_view character = characters[index];
        lexical.push_back(AutocompleteTextUnit::isLetter(character) || AutocompleteTextUnit::isNumber(character));
        lowered.push_back(text::lowercased(character));
    }
    const auto matches = [&](std::size_t a, std::size_t b, std::size_t length) {
        for (std::size_t offset = 0; offset < length; ++offset) {
            if (lowered[a + offset] != lowered[b + offset]) return false;
        }
        return true;
    };

    std::optional<std::size_t> earliest;
    for (std::size_t period = 3; period <= largestPeriod; ++period) {
        const std::size_t copies = std::max<std::size_t>(23 / period, 2);
        const std::size_t span = period * copies;
        if (span >= count) continue;
        for (std::size_t start = 0; start + span < count; ++start) {
            const std::size_t loopStart = start + span;
            // Later starts of this period only record later offsets.
            if (earliest && loopStart >= *earliest) break;
            if (std::none_of(lexical.begin() + static_cast<std::ptrdiff_t>(start),
                             lexical.begin() + static_cast<std::ptrdiff_t>(start + period), [](bool b) { return b; })) {
                continue;
            }
            bool repeated = true;
            for (std::size_t copy = 1; copy < copies && repeated; ++copy) {
                repeated = matches(start, start + copy * period, period);
            }
            if (!repeated) continue;
            const std::size_t remaining = count - loopStart;
            if (!matches(start, loopStart, std::min(period, remaining))) continue;
            if (remaining < period && !acceptsPartialFinalRepetition) continue;
            earliest = loopStart;
            break;
        }
    }
    if (!earliest) return std::nullopt;
    return static_cast<int64_t>(characters.byteOffset(*earliest));
}

bool hasIncoherentBoundaryArtifact(std::string_view text) {
    const AutocompleteCharacters characters(text);
    const std::size_t whitespace = leadingWhitespaceCount(characters);
    if (whitespace == characters.count()) return false;
    const std::string_view first = characters[whitespace];
    const std::string_view rest = text.substr(characters.byteOffset(whitespace));

    if (isReplacementCharacter(first)) return true;
    if (whitespace > 0) {
        if (first == "," || first == ")" || first == "]" || first == "}") return true;
        if (first == "." && !AutocompleteUTF8Text::hasPrefix("...", rest)) return true;
        if (AutocompleteTextUnit::isApostrophe(first)) {
            // The longest contraction tail is three characters.
            const std::string head = text::lowercased(characters.slice(whitespace, std::min(whitespace + 4, characters.count())));
            constexpr std::array<std::string_view, 12> contractions{
                "'s",
                "'re",
                "'ve",
                "'ll",
                "'d",
                "'m",
                "\u2019s",
                "\u2019re",
                "\u2019ve",
                "\u2019ll",
                "\u2019d",
                "\u2019m",
            };
            for (std::string_view contraction : contractions) {
                if (AutocompleteUTF8Text::hasPrefix(contraction, head)) return true;
            }
        }
    }
    return consistsOfCombiningMarks(first);
}

AutocompleteCandidateQualityEvaluation evaluateModelContinuation(
    std::string_view continuation, const std::optional<AutocompleteScopedTokenEvidence>& evidence,
    const std::optional<AutocompleteCandidateQualityContext>& context, AutocompleteCandidateExtent extent) {
    std::string inlineText(AutocompleteTextUnit::inlineSuggestionPrefix(continuation));
    const LogicalCandidate logical = logicalCandidateProjection(continuation, context);
    const AutocompleteCandidatePrefixAuthorization absolute = absolutePrefixAuthorization(logical.text, extent);
    const AutocompleteCandidatePrefixAuthorization open{
        .safeUTF8Count = clampedSafeCount(absolute.absoluteSafeUTF8Count, logical.currentUTF8Range),
        .absoluteSafeUTF8Count = absolute.absoluteSafeUTF8Count,
        .currentUTF8Range = logical.currentUTF8Range,
        .logicalContinuationUTF8Count = static_cast<int64_t>(logical.text.size()),
        .limit = absolute.limit,
    };

    const bool exact = evidence && evidence->isExact();
    int64_t healingConstrained = 0;
    if (exact) {
        healingConstrained = std::count_if(evidence->visibleTokenFacts.begin(), evidence->visibleTokenFacts.end(),
                                           [](const InferenceVisibleTokenFact& fact) {
                                               return fact.selectionWasConstrainedByTokenHealing;
                                           });
    }
    AutocompleteCandidateQualityEvaluation evaluation{
        .outcome = AutocompleteCandidateQualityEvaluation::Outcome::accepted(std::string(continuation)),
        .originalText = std::string(continuation),
        .inlineText = std::string(continuation),
        .evidence = acceptedEvidence(evidence, context.has_value()),
        .evidenceScopeAvailability =
            evidence ? std::optional<std::string>(std::string(name(evidence->availability))) : std::nullopt,
        .exactVisibleTokenFactCount = exact ? static_cast<int64_t>(evidence->visibleTokenFacts.size()) : 0,
        .exactHealingConstrainedTokenFactCount = healingConstrained,
        .contextPromptLength = context ? AutocompleteLazyCharacterCount(context->prompt) : std::nullopt,
        .contextDraftLength = context ? AutocompleteLazyCharacterCount(context->currentDraft) : std::nullopt,
        .prefixAuthorization = open,
    };

    const auto reject = [&](Reason reason, std::string_view evidenceBase, std::optional<int64_t> loopStart) {
        evaluation.outcome = AutocompleteCandidateQualityEvaluation::Outcome::rejected(reason);
        evaluation.inlineText = std::move(inlineText);
        evaluation.evidence = AutocompleteCandidateQualityEvidence::rejected(evidenceReason(evidenceBase, evidence));
        evaluation.prefixAuthorization = taintedPrefixAuthorization(reason, logical.text, open, loopStart);
        return evaluation;
    };

    if (continuation.empty() || isWhitespaceOnly(continuation) || inlineText != continuation) {
        return reject(Reason::noUsableInlineContinuation, "structuralInlineValidation", std::nullopt);
    }
    if (hasIncoherentBoundaryArtifact(logical.text)) {
        return reject(Reason::incoherentBoundaryArtifact, "malformedInlineBoundary", std::nullopt);
    }
    if (const std::optional<int64_t> loop = pathologicalCharacterLoopUTF8Start(logical.text, false)) {
        return reject(Reason::repetitiveOutput, "consecutiveGeneratedLoop", loop);
    }
    return evaluation;
}

}  // namespace corvaline::AutocompleteCandidateQualityPolicy
