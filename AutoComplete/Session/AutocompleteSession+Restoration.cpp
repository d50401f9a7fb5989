// Restoration of consumed suggestion text: a backward deletion of exactly the newest consumed text
// puts it back into the suggestion with its evidence and the model state it came from; acknowledged
// Tab-accepted text is given up for good.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Segment = Session::RestorableConsumedSuggestionSegment;
using FactsSource = Session::ModelChunkFactsSource;

bool endsWith(std::string_view text, std::string_view suffix) {
    return AutocompleteUTF8Text::hasSuffix(suffix, text);
}

bool beginsWith(std::string_view text, std::string_view prefix) {
    return AutocompleteUTF8Text::hasPrefix(prefix, text);
}

// The evidence of two chunks joined: the generation's record stays, its token facts do not.
std::optional<AutocompleteScopedTokenEvidence> merged(const std::optional<AutocompleteScopedTokenEvidence>& facts) {
    if (!facts) return std::nullopt;
    return AutocompleteScopedTokenEvidence{
        .runtimeFacts = facts->runtimeFacts,
        .visibleTokenFacts = {},
        .availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterChunkMerge,
    };
}

FactsSource sourceFor(const std::optional<AutocompleteScopedTokenEvidence>& facts, FactsSource source) {
    return facts ? source : FactsSource::unavailable;
}

// A piece of a segment's text (its first or last `length` bytes) with the evidence cut to it.
Segment piece(const Segment& segment, bool head, std::size_t length, Session::RestorableConsumptionKind kind,
              Session::RestorableChunkTransition transition) {
    const auto size = static_cast<int64_t>(segment.text.size());
    const auto count = static_cast<int64_t>(length);
    const AutocompleteUTF8Text::Range range =
        head ? AutocompleteUTF8Text::Range{0, count} : AutocompleteUTF8Text::Range{size - count, size};
    std::optional<AutocompleteScopedTokenEvidence> facts =
        AutocompleteTokenEvidenceProjection::project(segment.text, range, segment.facts);
    const FactsSource source = sourceFor(facts, segment.factsSource);
    return Segment{
        .text = head ? segment.text.substr(0, length) : segment.text.substr(segment.text.size() - length),
        .facts = std::move(facts),
        .factsSource = source,
        .consumptionKind = kind,
        .chunkTransition = std::move(transition),
    };
}

std::optional<uint64_t> requestID(const Session::Chunk0ModelState& state) {
    if (const auto* initial = state.as<Session::Chunk0ModelState::InFlightInitial>()) return initial->chunk.request.id;
    if (const auto* topUp = state.as<Session::Chunk0ModelState::InFlightTopUp>()) return topUp->topUp.request.id;
    return std::nullopt;
}

}  // namespace

std::optional<Session::RestorationOutcome> Session::restoreDeletedBackwardText(std::string_view text,
                                                                               const AutocompleteTextEdit& edit,
                                                                               ActiveSuggestion& active) {
    // Only whole characters come back: a deletion that splits a UTF-8 sequence restores nothing.
    if (text.empty() || !text::isValidUTF8(text) || active.expectedDraft() != edit.beforeDraft) return std::nullopt;
    const std::optional<std::string> rest = AutocompleteUTF8Text::droppingSuffix(text, edit.beforeDraft);
    if (!rest || *rest != edit.afterDraft) return std::nullopt;
    std::optional<std::string> userDraft = AutocompleteUTF8Text::droppingSuffix(text, active.basePrompt.userDraft());
    if (!userDraft) return std::nullopt;

    const std::optional<uint64_t> requestIDBeforeRestoration = activeModelRequestID(active);

    RestorableConsumptionKind source;
    if (endsWith(active.pendingAcceptedText, text)) {
        // Tab-accepted text that no read has shown yet.
        if (!restoreSuggestionPrefix(text, RestorableConsumptionKind::tabAcceptance, active) ||
            !active.restoreAuthorizedSuffix(text)) {
            return std::nullopt;
        }
        active.pendingAcceptedText.resize(active.pendingAcceptedText.size() - text.size());
        source = RestorableConsumptionKind::tabAcceptance;
    } else {
        // Ghost text the user typed.
        if (!endsWith(active.manuallyConsumedText, text) ||
            !restoreSuggestionPrefix(text, RestorableConsumptionKind::manualGhost, active) ||
            !active.restoreAuthorizedSuffix(text)) {
            return std::nullopt;
        }
        active.lastProvenDraft = edit.afterDraft;
        active.manuallyConsumedText.resize(active.manuallyConsumedText.size() - text.size());
        source = RestorableConsumptionKind::manualGhost;
    }
    active.localVisibleSuggestionText = std::string(text) + active.localVisibleSuggestionText.value_or("");
    active.basePrompt.setUserDraftJoined(std::move(*userDraft));
    active.revisionId = edit.toRevisionId;

    // The restored suggestion is a new display, acceptable before its render is confirmed.
    active.displayID = takeDisplayID();
    active.locallyAcceptableDisplayID = active.displayID;
    active.locallyAcceptableDisplayPlan.reset();
    return restorationOutcome(source, requestIDBeforeRestoration, active);
}

bool sessionrules::restoreSuggestionPrefix(std::string_view text, RestorableConsumptionKind requiredKind,
                                           ActiveSuggestion& active) {
    if (text.empty()) return true;
    if (!endsWith(active.logicalCandidateConsumedPrefix, text)) return false;
    const std::optional<std::vector<Segment>> segments = takeRestorableConsumedSuffix(text, requiredKind, active);
    if (!segments) return false;
    // Newest first, so that older text lands in front of newer text.
    for (const Segment& segment : *segments) restore(segment, active);
    active.logicalCandidateConsumedPrefix.resize(active.logicalCandidateConsumedPrefix.size() - text.size());
    return true;
}

std::optional<std::vector<Session::RestorableConsumedSuggestionSegment>> sessionrules::takeRestorableConsumedSuffix(
    std::string_view text, RestorableConsumptionKind requiredKind, ActiveSuggestion& active) {
    std::vector<Segment> result;
    if (text.empty()) return result;
    std::vector<Segment> segments = active.restorableConsumedSegments;
    std::string_view remaining = text;
    while (!remaining.empty()) {
        if (segments.empty()) return std::nullopt;
        Segment segment = std::move(segments.back());
        segments.pop_back();
        if (segment.consumptionKind != requiredKind) return std::nullopt;
        if (segment.text.size() < remaining.size()) {
            if (!endsWith(remaining, segment.text)) return std::nullopt;
            remaining.remove_suffix(segment.text.size());
            result.push_back(std::move(segment));
            continue;
        }
        if (!endsWith(segment.text, remaining)) return std::nullopt;
        result.push_back(piece(segment, false, remaining.size(), requiredKind, segment.chunkTransition));
        const std::size_t headLength = segment.text.size() - remaining.size();
        if (headLength > 0) {
            segments.push_back(piece(segment, true, headLength, requiredKind, RestorableChunkTransition::prependToCurrentChunk()));
        }
        remaining = {};
    }
    active.restorableConsumedSegments = std::move(segments);
    return result;
}

void sessionrules::restore(const RestorableConsumedSuggestionSegment& segment, ActiveSuggestion& active) {
    using Transition = RestorableChunkTransition;
    if (const auto* promoted = segment.chunkTransition.as<Transition::RestorePromotedChunk1>()) {
        // Undo the promotion only while the promoted chunk still stands in chunk 0.
        if (beginsWith(active.chunk0.text, promoted->chunk1.text)) {
            reduceCurrentChunksToRestorationSuccessor(active);
            restoreConsumedSegmentAsChunk0(segment, promoted->originalChunk0ModelState, active);
            return;
        }
    } else if (const auto* completed = segment.chunkTransition.as<Transition::RestoreBeforeCompletedSuccessor>()) {
        reduceCurrentChunksToRestorationSuccessor(active);
        restoreConsumedSegmentAsChunk0(segment, completed->originalChunk0ModelState, active);
        return;
    }
    // Prepend the text to chunk 0; the model states stay as they are.
    if (active.chunk0.text.empty()) {
        active.chunk0.facts = segment.facts;
    } else {
        active.chunk0.facts = merged(active.chunk0.facts);
    }
    active.chunk0.text = segment.text + active.chunk0.text;
    active.chunk0.factsSource = sourceFor(active.chunk0.facts, segment.factsSource);
}

void sessionrules::reduceCurrentChunksToRestorationSuccessor(ActiveSuggestion& active) {
    if (active.chunk0.text.empty()) {
        if (!active.chunk1.text && active.chunk1.modelState.is<Chunk1ModelState::Absent>()) {
            active.clearChunk1();
        }
    } else if (active.chunk1.text && !active.chunk1.text->empty()) {
        active.chunk1.text = active.chunk0.text + *active.chunk1.text;
        active.chunk1.facts = merged(active.chunk1.facts);
        active.chunk1.factsSource = sourceFor(active.chunk1.facts, FactsSource::restorationAggregate);
        const bool bothCompleted = active.chunk0.modelState.is<Chunk0ModelState::Completed>() &&
                                   active.chunk1.modelState.is<Chunk1ModelState::Completed>();
        // A request still running for either chunk no longer owns the joined text.
        active.chunk1.modelState =
            bothCompleted ? Chunk1ModelState::completed() : Chunk1ModelState::provenPrefixWithoutCompletedAnchor();
    } else {
        active.chunk1.text = active.chunk0.text;
        active.chunk1.facts = active.chunk0.facts;
        active.chunk1.factsSource = sourceFor(active.chunk0.facts, active.chunk0.factsSource);
        if (const auto* topUp = active.chunk0.modelState.as<Chunk0ModelState::InFlightTopUp>()) {
            active.chunk1.modelState = Chunk1ModelState::inFlightTopUp(topUp->topUp);
        } else if (active.chunk0.modelState.is<Chunk0ModelState::Completed>()) {
            active.chunk1.modelState = Chunk1ModelState::completed();
        } else {
            // An initial request in flight, or text proven without a completed answer.
            active.chunk1.modelState = Chunk1ModelState::provenPrefixWithoutCompletedAnchor();
        }
    }
    active.chunk0TerminalBoundaryProvenByTopUp = false;
    active.preserveTabCaptureUntilTopUpDisplay = false;
}

void sessionrules::restoreConsumedSegmentAsChunk0(const RestorableConsumedSuggestionSegment& segment,
                                                  const Chunk0ModelState& originalChunk0ModelState, ActiveSuggestion& active) {
    active.chunk0.text = segment.text;
    active.chunk0.facts = segment.facts;
    active.chunk0.factsSource = sourceFor(segment.facts, segment.factsSource);
    active.chunk0.modelState = originalChunk0ModelState;
}

std::optional<uint64_t> sessionrules::activeModelRequestID(const ActiveSuggestion& active) {
    if (std::optional<uint64_t> id = requestID(active.chunk0.modelState)) return id;
    if (const auto* topUp = active.chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>()) return topUp->topUp.request.id;
    return std::nullopt;
}

Session::RestorationOutcome sessionrules::restorationOutcome(RestorableConsumptionKind source,
                                                             std::optional<uint64_t> requestIDBeforeRestoration,
                                                             const ActiveSuggestion& active) {
    // A request that survived the restoration is still owned; one it took out is obsolete.
    const bool survived = requestIDBeforeRestoration && activeModelRequestID(active) == requestIDBeforeRestoration;
    return RestorationOutcome{.source = source,
                              .invalidatedModelRequestID = survived ? std::nullopt : requestIDBeforeRestoration};
}

bool sessionrules::discardRestorableConsumedSuffix(std::string_view text, RestorableConsumptionKind requiredKind,
                                                   ActiveSuggestion& active) {
    if (text.empty()) return true;
    std::vector<Segment> segments = active.restorableConsumedSegments;
    std::string_view remaining = text;
    while (!remaining.empty()) {
        if (segments.empty()) return false;
        Segment segment = std::move(segments.back());
        segments.pop_back();
        if (segment.consumptionKind != requiredKind) return false;
        if (segment.text.size() < remaining.size()) {
            if (!endsWith(remaining, segment.text)) return false;
            remaining.remove_suffix(segment.text.size());
            continue;
        }
        if (!endsWith(segment.text, remaining)) return false;
        const std::size_t headLength = segment.text.size() - remaining.size();
        if (headLength > 0) segments.push_back(piece(segment, true, headLength, requiredKind, segment.chunkTransition));
        remaining = {};
    }
    active.restorableConsumedSegments = std::move(segments);
    return true;
}

}  // namespace corvaline
