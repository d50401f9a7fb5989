// How model text moves between the two chunks of an active suggestion and leaves their front when
// the user takes it, and the normalizations every arriving chunk passes.

#include <utility>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteCharacters.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using FactsSource = Session::ModelChunkFactsSource;

bool isLetterOrNumber(std::string_view character) {
    return AutocompleteTextUnit::isLetter(character) || AutocompleteTextUnit::isNumber(character);
}

// A character that continues the word before it: any scalar an emoji modifier, a mark or a format
// character.
bool isJoiningCharacter(std::string_view character) {
    using enum text::GeneralCategory;
    for (char32_t scalar : text::scalars(character)) {
        if (text::isEmojiModifier(scalar)) return true;
        const text::GeneralCategory category = text::generalCategory(scalar);
        if (category == nonspacingMark || category == spacingMark || category == enclosingMark || category == format) {
            return true;
        }
    }
    return false;
}

bool isWordJoiner(std::string_view character) {
    return character == "'" || character == "\u2019" || character == "-" || character == "_";
}

FactsSource sourceFor(const std::optional<AutocompleteScopedTokenEvidence>& facts, FactsSource present) {
    return facts ? present : FactsSource::unavailable;
}

std::optional<AutocompleteScopedTokenEvidence> projected(std::string_view text, int64_t lowerBound, int64_t upperBound,
                                                         const std::optional<AutocompleteScopedTokenEvidence>& facts) {
    if (!facts) return std::nullopt;
    return AutocompleteTokenEvidenceProjection::project(text, {.lowerBound = lowerBound, .upperBound = upperBound}, facts);
}

}  // namespace

bool sessionrules::promoteChunk1ToChunk0(ActiveSuggestion& active) {
    if (!active.chunk1.text) return false;
    active.chunk0.text = std::move(*active.chunk1.text);
    active.chunk0.facts = std::move(active.chunk1.facts);
    active.chunk0.factsSource = active.chunk1.factsSource.value_or(FactsSource::unavailable);
    if (const auto* topUp = active.chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>()) {
        // The running top-up now feeds chunk 0.
        active.chunk0.modelState = Chunk0ModelState::inFlightTopUp(topUp->topUp);
    } else if (active.chunk1.modelState.is<Chunk1ModelState::Completed>()) {
        active.chunk0.modelState = Chunk0ModelState::completed();
    } else if (active.chunk1.modelState.is<Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>() ||
               active.chunk1.factsSource == FactsSource::modelProvenPrefix) {
        active.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    } else {
        active.chunk0.modelState = Chunk0ModelState::completed();
    }
    active.chunk0TerminalBoundaryProvenByTopUp = false;
    active.clearChunk1();
    return true;
}

bool sessionrules::topUpProvesChunk0TerminalBoundary(std::string_view text,
                                                const std::optional<InferenceTokenDistributionFacts>& facts) {
    if (text.empty()) {
        // The model ended its answer right after chunk 0.
        const std::optional<InferenceGenerationTermination> termination =
            facts ? facts->generationTermination() : std::nullopt;
        return termination == InferenceGenerationTermination::stopToken ||
               termination == InferenceGenerationTermination::inlineBoundary;
    }
    const AutocompleteCharacters characters(text);
    const std::string_view first = characters[0];
    if (isJoiningCharacter(first) || isLetterOrNumber(first)) return false;
    if (isWordJoiner(first)) {
        // An apostrophe or hyphen before a letter or digit continues the word (a possessive, a compound).
        return characters.count() == 1 || !isLetterOrNumber(characters[1]);
    }
    return true;
}

bool sessionrules::topUpHasNoVisibleLexicalContent(std::string_view text) {
    const std::string_view inlinePrefix = AutocompleteTextUnit::inlineSuggestionPrefix(text);
    for (std::string_view character : text::graphemes(inlinePrefix)) {
        if (isLetterOrNumber(character)) return false;
    }
    return true;
}

void sessionrules::abandonInFlightTopUp(ModelChunkSlot slot, ActiveSuggestion& active) {
    if (slot == ModelChunkSlot::chunk1) {
        active.chunk1.modelState =
            active.chunk1.text ? Chunk1ModelState::provenPrefixWithoutCompletedAnchor() : Chunk1ModelState::absent();
    } else {
        active.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    }
    active.preserveTabCaptureUntilTopUpDisplay = false;
}

Session::InFlightChunkReconciliation sessionrules::reconcileInFlightChunk(const NormalizedModelChunk& chunk,
                                                                     std::string_view typedAhead, std::string_view after) {
    using Result = InFlightChunkReconciliation;
    if (typedAhead.empty()) return {Result::Remaining{chunk}};
    // The spaces the model and the user put at the seam compare equal.
    const std::string canonicalChunk = AutocompleteBoundaryWhitespace::canonicalContinuation(chunk.text, after);
    const std::string canonicalTyped = AutocompleteBoundaryWhitespace::canonicalContinuation(typedAhead, after);
    if (std::optional<std::string> rest = AutocompleteUTF8Text::droppingPrefix(canonicalTyped, canonicalChunk)) {
        if (rest->empty()) return {Result::Remaining{std::nullopt}};
        std::optional<AutocompleteScopedTokenEvidence> facts =
            AutocompleteTokenEvidenceProjection::keepingSuffix(*rest, chunk.text, chunk.facts);
        const FactsSource source = sourceFor(facts, FactsSource::inheritedFromTypedAheadChunk);
        return {Result::Remaining{NormalizedModelChunk{
            .text = std::move(*rest), .facts = std::move(facts), .factsSource = source, .quality = chunk.quality}}};
    }
    if (AutocompleteUTF8Text::hasPrefix(canonicalChunk, canonicalTyped)) return {Result::TypedPastChunk{}};
    return {Result::Diverged{}};
}

bool sessionrules::consumeSuggestion(ActiveSuggestion& active, std::string_view consumedText,
                                ModelChunkFactsSource partialFactsSource, RestorableConsumptionKind consumptionKind) {
    // A caller may hand in a view of the suggestion's own chunk text, which the promotions below
    // rewrite: work on a copy.
    const std::string text(consumedText);
    if (!AutocompleteUTF8Text::hasPrefix(text, active.chunk0.text + active.chunk1.text.value_or(""))) return false;
    std::string_view rest = text;
    while (!rest.empty()) {
        if (active.chunk0.text.empty()) {
            // Promotions are not recorded: restoring the piece before it undoes them.
            if (!promoteChunk1ToChunk0(active)) return false;
            continue;
        }
        const int64_t chunkLength = static_cast<int64_t>(active.chunk0.text.size());
        if (rest.size() < active.chunk0.text.size()) {
            // The text ends inside chunk 0.
            const int64_t length = static_cast<int64_t>(rest.size());
            std::optional<AutocompleteScopedTokenEvidence> pieceFacts = projected(active.chunk0.text, 0, length, active.chunk0.facts);
            const FactsSource pieceSource = sourceFor(pieceFacts, partialFactsSource);
            active.restorableConsumedSegments.push_back({.text = std::string(rest),
                                                         .facts = std::move(pieceFacts),
                                                         .factsSource = pieceSource,
                                                         .consumptionKind = consumptionKind,
                                                         .chunkTransition = RestorableChunkTransition::prependToCurrentChunk()});
            active.chunk0.facts = projected(active.chunk0.text, length, chunkLength, active.chunk0.facts);
            active.chunk0.factsSource = sourceFor(active.chunk0.facts, partialFactsSource);
            active.chunk0.text.erase(0, rest.size());
            rest = {};
            break;
        }
        // All of chunk 0 is consumed; the transition is decided from the layout before any change.
        RestorableChunkTransition transition = RestorableChunkTransition::prependToCurrentChunk();
        if (active.chunk1.text) {
            transition = RestorableChunkTransition::restorePromotedChunk1(
                RestorableSuggestionChunk{.text = *active.chunk1.text,
                                          .facts = active.chunk1.facts,
                                          .factsSource = active.chunk1.factsSource.value_or(FactsSource::unavailable)},
                active.chunk0.modelState);
        } else if (active.chunk0.modelState.is<Chunk0ModelState::Completed>()) {
            transition = RestorableChunkTransition::restoreBeforeCompletedSuccessor(active.chunk0.modelState);
        }
        const FactsSource pieceSource = sourceFor(active.chunk0.facts, partialFactsSource);
        rest.remove_prefix(active.chunk0.text.size());
        active.restorableConsumedSegments.push_back({.text = std::move(active.chunk0.text),
                                                     .facts = std::move(active.chunk0.facts),
                                                     .factsSource = pieceSource,
                                                     .consumptionKind = consumptionKind,
                                                     .chunkTransition = std::move(transition)});
        active.chunk0.text.clear();
        active.chunk0.facts.reset();
        active.chunk0.factsSource = FactsSource::unavailable;
        promoteChunk1ToChunk0(active);
    }
    active.logicalCandidateConsumedPrefix.append(text);
    return true;
}

bool sessionrules::advance(ActiveSuggestion& active, std::string_view acceptedText, const SharedText* extendedDraft) {
    if (!AutocompleteUTF8Text::hasPrefix(acceptedText, active.chunk0.text + active.chunk1.text.value_or(""))) return false;
    active.basePrompt.append(acceptedText, extendedDraft);
    active.pendingAcceptedText.append(acceptedText);
    return consumeSuggestion(active, acceptedText, FactsSource::inheritedFromAcceptedChunk,
                             RestorableConsumptionKind::tabAcceptance);
}

std::optional<std::string> sessionrules::normalizedChunk(std::string_view text) {
    std::string inlinePrefix(AutocompleteTextUnit::inlineSuggestionPrefix(text));
    for (std::string_view character : text::graphemes(inlinePrefix)) {
        if (!AutocompleteTextUnit::isWhitespace(character)) return inlinePrefix;
    }
    return std::nullopt;
}

Session::BoundaryWhitespaceNormalization sessionrules::normalizeBoundaryWhitespace(const NormalizedModelChunk& chunk,
                                                                              std::string_view after, std::string_view) {
    if (chunk.text.empty()) return {chunk, {}};
    const AutocompleteCharacters characters(chunk.text);
    if (!AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespace(characters[0])) return {chunk, {}};
    std::string canonical = AutocompleteBoundaryWhitespace::canonicalContinuation(chunk.text, after);
    if (canonical == chunk.text) return {chunk, {}};

    std::vector<AutocompleteSessionDecision> decisions{AutocompleteSessionDecision("model.boundaryWhitespaceConsumed")};
    if (canonical.empty()) return {std::nullopt, std::move(decisions)};
    std::optional<AutocompleteScopedTokenEvidence> facts =
        AutocompleteTokenEvidenceProjection::keepingSuffix(canonical, chunk.text, chunk.facts);
    const FactsSource source = sourceFor(facts, chunk.factsSource);
    return {NormalizedModelChunk{
                .text = std::move(canonical), .facts = std::move(facts), .factsSource = source, .quality = chunk.quality},
            std::move(decisions)};
}

}  // namespace corvaline
