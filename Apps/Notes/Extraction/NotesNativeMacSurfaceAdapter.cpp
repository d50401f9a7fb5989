#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/Notes/Extraction/NotesPlacementExtractor.h"
#include "Platform/Accessibility/AXRequests.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvaline {

template class LeaseFreeSurfaceReads<NotesNativeMacSurfaceReadSteps>;

std::string_view name(NotesDraftTruthReadKind kind) {
    switch (kind) {
        case NotesDraftTruthReadKind::authoritative: return "authoritative";
        case NotesDraftTruthReadKind::projected: return "projected";
    }
    return "authoritative";
}

namespace {

constexpr float structureTimeout = NotesFocusedEditableFinder::structureReadTimeout;
constexpr float readTimeout = NotesNativeMacSurfaceAdapter::factsReadTimeout;

std::optional<int32_t> processOf(const AXUIElement& element) {
    const auto answer = ax::processIdentifier(element);
    if (answer.error != ax::success) return std::nullopt;
    return answer.processIdentifier;
}

bool containsLineBreak(std::string_view text) {
    for (const auto character : text::graphemes(text)) {
        if (text::isNewlineCharacter(character)) return true;
    }
    return false;
}

// The first `count` characters of the text (all of it when shorter).
std::string_view leadingCharacters(std::string_view text, size_t count) {
    const auto boundaries = text::graphemeBoundaries(text);
    const size_t characters = boundaries.size() - 1;
    return text.substr(0, boundaries[std::min(count, characters)]);
}

// The last `count` characters of the text (all of it when shorter).
std::string_view trailingCharacters(std::string_view text, size_t count) {
    const auto boundaries = text::graphemeBoundaries(text);
    const size_t characters = boundaries.size() - 1;
    return text.substr(boundaries[characters - std::min(count, characters)]);
}

int64_t utf16Length(std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); }

// The note's selection when it is a collapsed caret.
std::optional<int64_t> collapsedCaret(const AXReading<AXUIElement>& reader, const AXUIElement& element) {
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, readTimeout);
    if (!range || range->length != 0) return std::nullopt;
    return range->location;
}

}  // namespace

NotesNativeMacSurfaceAdapter::NotesNativeMacSurfaceAdapter()
    : NotesNativeMacSurfaceAdapter(std::make_shared<const LiveAXReader>()) {}

NotesNativeMacSurfaceAdapter::NotesNativeMacSurfaceAdapter(std::shared_ptr<const AXReading<AXUIElement>> reader)
    : reader_(std::move(reader)) {}

// MARK: Tail proof

std::optional<NotesNativeMacSurfaceAdapter::TailProof> NotesNativeMacSurfaceAdapter::tailProof(
    std::string_view previousDraft, std::string_view projectedDraft, int64_t previousUTF16Length) {
    std::string_view appended;
    std::string_view deleted;
    if (SuggestionTextBytes::hasPrefix(projectedDraft, previousDraft)) {
        appended = projectedDraft.substr(previousDraft.size());
    } else if (SuggestionTextBytes::hasPrefix(previousDraft, projectedDraft)) {
        deleted = previousDraft.substr(projectedDraft.size());
    } else {
        return std::nullopt;
    }
    if (containsLineBreak(appended) || containsLineBreak(deleted)) return std::nullopt;

    TailProof proof;
    proof.previousTail = std::string(trailingCharacters(previousDraft, tailCharacterLimit));
    proof.rangeStartUTF16 = previousUTF16Length - utf16Length(proof.previousTail);
    if (proof.rangeStartUTF16 < 0) return std::nullopt;
    if (deleted.empty()) {
        proof.expectedTail = proof.previousTail + std::string(appended);
        proof.expectedUTF16Length = previousUTF16Length + utf16Length(appended);
    } else {
        auto kept = SuggestionTextBytes::droppingSuffix(deleted, proof.previousTail);
        // A deletion reaching past the kept tail cannot be checked at the note's end.
        if (!kept) return std::nullopt;
        proof.expectedTail = std::move(*kept);
        proof.expectedUTF16Length = previousUTF16Length - utf16Length(deleted);
    }
    if (utf16Length(proof.previousTail) > static_cast<int64_t>(tailUTF16Limit) ||
        utf16Length(proof.expectedTail) > static_cast<int64_t>(tailUTF16Limit)) {
        return std::nullopt;
    }
    if (proof.rangeStartUTF16 != 0) {
        proof.stableAnchor = std::string(leadingCharacters(proof.previousTail, anchorCharacterCount));
    }
    proof.previousUTF16Length = previousUTF16Length;
    return proof;
}

// MARK: Binding

std::optional<NotesNativeMacSurfaceAdapter::LiveCandidateBinding> NotesNativeMacSurfaceAdapter::bind(
    const AXUIElement& root, const AXUIElement& candidateElement, const LiveObservation* expected) const {
    const auto& reader = *reader_;
    const auto rootProcess = processOf(root);
    const auto candidateProcess = processOf(candidateElement);
    if (!rootProcess || !candidateProcess || *rootProcess != *candidateProcess) return std::nullopt;
    const auto focused = reader.elementAttribute("AXFocusedUIElement", root, structureTimeout);
    if (!focused || !reader.elementsEqual(*focused, candidateElement)) return std::nullopt;
    auto candidate = NotesFocusedEditableFinder::candidate(candidateElement, reader, false);
    if (!candidate || !reader.elementsEqual(candidate->element, candidateElement)) return std::nullopt;
    const auto focusedWindow = reader.elementAttribute("AXFocusedWindow", root, readTimeout);
    const auto window = reader.elementAttribute("AXWindow", candidateElement, readTimeout);
    if (!focusedWindow || !window || !reader.elementsEqual(*focusedWindow, *window)) return std::nullopt;
    auto windowIdentity = reader.stableIdentity(*window);
    if (!windowIdentity) return std::nullopt;
    if (expected) {
        if (!reader.elementsEqual(root, expected->root) || *rootProcess != expected->processIdentifier ||
            !reader.elementsEqual(*window, expected->window) ||
            !reader.elementsEqual(candidate->bodyContainer, expected->bodyContainer) ||
            candidate->elementIdentity != expected->elementIdentity ||
            candidate->containerIdentity != expected->containerIdentity || *windowIdentity != expected->windowIdentity) {
            return std::nullopt;
        }
    }
    return LiveCandidateBinding{.candidate = std::move(*candidate),
                                .processIdentifier = *rootProcess,
                                .window = *window,
                                .windowIdentity = std::move(*windowIdentity)};
}

// MARK: Full read

std::optional<NotesComposeFacts> NotesNativeMacSurfaceAdapter::authoritativeFacts(
    const std::optional<AXUIElement>& root, uint64_t revisionId) {
    if (!root) return std::nullopt;
    const auto& reader = *reader_;
    std::optional<LiveCandidateBinding> first;
    if (liveObservation_) first = bind(*root, liveObservation_->element, &*liveObservation_);
    if (!first) {
        const auto found = NotesFocusedEditableFinder::find(root, reader);
        if (!found) return std::nullopt;
        first = bind(*root, found->element, nullptr);
        if (!first) return std::nullopt;
    }
    const auto& candidate = first->candidate;
    auto value = reader.stringAttributeResult("AXValue", candidate.element, readTimeout);
    auto draft = value.availableValue();
    if (!draft) return std::nullopt;
    const int64_t draftLength = utf16Length(*draft);
    const auto caret = collapsedCaret(reader, candidate.element);
    if (!caret || *caret != draftLength) return std::nullopt;
    auto placement = NotesPlacementExtractor::extract(candidate, NotesTextRange{*caret, 0}, reader);

    const auto second = bind(*root, candidate.element, nullptr);
    if (!second || second->processIdentifier != first->processIdentifier ||
        !reader.elementsEqual(second->window, first->window) ||
        second->candidate.elementIdentity != candidate.elementIdentity ||
        second->candidate.containerIdentity != candidate.containerIdentity) {
        return std::nullopt;
    }
    if (collapsedCaret(reader, second->candidate.element) != caret) return std::nullopt;

    auto surfaceID = NotesSurfaceIdentity::surfaceID(first->processIdentifier, first->windowIdentity,
                                                     candidate.elementIdentity, candidate.containerIdentity);
    // A note whose last characters exceed what a tail read may ask for is not served.
    auto proof = tailProof(*draft, *draft, draftLength);
    if (!proof) return std::nullopt;

    liveObservation_ = LiveObservation{.root = *root,
                                       .processIdentifier = first->processIdentifier,
                                       .window = first->window,
                                       .element = candidate.element,
                                       .bodyContainer = candidate.bodyContainer,
                                       .elementIdentity = candidate.elementIdentity,
                                       .containerIdentity = candidate.containerIdentity,
                                       .windowIdentity = first->windowIdentity,
                                       .surfaceID = surfaceID,
                                       .draft = *draft,
                                       .draftUTF16Length = draftLength,
                                       .selectedRange = NotesTextRange{*caret, 0},
                                       .placement = placement,
                                       .tailProof = std::move(*proof)};
    return NotesComposeFacts{.surfaceID = std::move(surfaceID),
                             .revisionId = revisionId,
                             .draft = std::move(*draft),
                             .selectedRange = NotesTextRange{*caret, 0},
                             .placement = std::move(placement)};
}

// MARK: Projected read

std::optional<NotesComposeFacts> NotesNativeMacSurfaceAdapter::dropObservation() {
    liveObservation_.reset();
    return std::nullopt;
}

std::optional<NotesComposeFacts> NotesNativeMacSurfaceAdapter::projectedFacts(const std::optional<AXUIElement>& root,
                                                                              uint64_t revisionId) {
    if (!root || !liveObservation_) return std::nullopt;
    const auto& reader = *reader_;
    const auto first = bind(*root, liveObservation_->element, &*liveObservation_);
    if (!first) return dropObservation();
    const auto& element = first->candidate.element;
    const auto caret = collapsedCaret(reader, element);
    if (!caret) return dropObservation();
    if (reader.intAttribute("AXNumberOfCharacters", element, readTimeout) != caret) return dropObservation();

    const TailProof& proof = liveObservation_->tailProof;
    const int64_t start = proof.rangeStartUTF16;
    if (*caret < start || *caret - start > static_cast<int64_t>(tailUTF16Limit)) return dropObservation();
    const ax::Range tailRange{start, *caret - start};
    const auto tail = reader.stringForTextRange(tailRange, element, readTimeout);
    if (!tail) return dropObservation();
    if (!proof.stableAnchor.empty() && !SuggestionTextBytes::hasPrefix(*tail, proof.stableAnchor)) {
        return dropObservation();
    }
    if (*caret == proof.previousUTF16Length && proof.previousUTF16Length != proof.expectedUTF16Length &&
        SuggestionTextBytes::equals(*tail, proof.previousTail)) {
        // The app does not show the projected change yet.
        return std::nullopt;
    }
    std::string draft;
    if (*caret == proof.expectedUTF16Length && SuggestionTextBytes::equals(*tail, proof.expectedTail)) {
        draft = liveObservation_->draft;
    } else {
        // The note's head as observed, then its end as read. The head ends where a tail proof
        // began, so it is never cut inside a character.
        const auto headEnd = text::utf8OffsetFromUTF16(liveObservation_->draft, static_cast<size_t>(start));
        if (!headEnd) return dropObservation();
        draft = liveObservation_->draft.substr(0, *headEnd) + *tail;
    }
    if (start + utf16Length(*tail) != *caret) return dropObservation();
    auto nextProof = tailProof(draft, draft, *caret);
    if (!nextProof) return dropObservation();
    auto placement = NotesPlacementExtractor::extract(first->candidate, NotesTextRange{*caret, 0}, reader);

    const auto second = bind(*root, liveObservation_->element, &*liveObservation_);
    if (!second) return dropObservation();
    const auto& again = second->candidate.element;
    if (collapsedCaret(reader, again) != caret) return dropObservation();
    if (reader.intAttribute("AXNumberOfCharacters", again, readTimeout) != caret) return dropObservation();
    const auto tailAgain = reader.stringForTextRange(tailRange, again, readTimeout);
    if (!tailAgain || !SuggestionTextBytes::equals(*tailAgain, *tail)) return dropObservation();
    if (second->candidate.elementIdentity != first->candidate.elementIdentity ||
        second->candidate.containerIdentity != first->candidate.containerIdentity) {
        return dropObservation();
    }

    moveObservation(draft, std::move(*nextProof));
    liveObservation_->placement = placement;
    return NotesComposeFacts{.surfaceID = liveObservation_->surfaceID,
                             .revisionId = revisionId,
                             .draft = std::move(draft),
                             .selectedRange = NotesTextRange{*caret, 0},
                             .placement = std::move(placement)};
}

// MARK: Choosing the read

std::optional<NotesComposeFacts> NotesNativeMacSurfaceAdapter::observedFacts(const std::optional<AXUIElement>& root,
                                                                             uint64_t revisionId) {
    if (!liveObservation_) return authoritativeFacts(root, revisionId);
    if (auto projected = projectedFacts(root, revisionId)) return projected;
    if (liveObservation_) return std::nullopt;
    return authoritativeFacts(root, revisionId);
}

std::optional<SuggestionSurfaceState> NotesNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId) {
    const auto read = observedFacts(root, revisionId);
    if (!read) return std::nullopt;
    return NotesSuggestionSurfaceStateBuilder::build(*read);
}

std::optional<NotesNativeMacInjectionTarget> NotesNativeMacSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, uint64_t revisionId) {
    auto surface = suggestionSurfaceState(root, revisionId);
    if (!surface || !liveObservation_ || liveObservation_->surfaceID != surface->surfaceID) return std::nullopt;
    return NotesNativeMacInjectionTarget{.surface = std::move(*surface), .element = liveObservation_->element};
}

std::optional<SurfaceContracts<NotesSurfaceProductContract>> NotesNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId) {
    const auto read = authoritativeFacts(root, revisionId);
    if (!read) {
        liveObservation_.reset();
        return std::nullopt;
    }
    return Steps::contracts(*read);
}

std::optional<NotesSurfaceProductContract> NotesNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId) {
    auto read = surfaceContracts(root, revisionId);
    if (!read) return std::nullopt;
    return std::move(read->product);
}

// MARK: Reads without the observation

using Steps = NotesNativeMacSurfaceReadSteps;

std::optional<Steps::Facts> Steps::leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader, Scope) {
    if (!root) return std::nullopt;
    const auto candidate = NotesFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    return facts(*root, *candidate, revisionId, reader);
}

std::optional<Steps::Facts> Steps::facts(const AXUIElement& root, const Candidate& candidate, uint64_t revisionId,
                                         const Reader& reader) {
    auto draft = reader.stringAttribute("AXValue", candidate.element, factsReadTimeout);
    if (!draft) return std::nullopt;
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, factsReadTimeout);
    if (!range) return std::nullopt;
    const auto window = reader.elementAttribute("AXWindow", candidate.element, factsReadTimeout);
    if (!window) return std::nullopt;
    const auto hostIdentity = reader.stableIdentity(root);
    const auto windowIdentity = reader.stableIdentity(*window);
    if (!hostIdentity || !windowIdentity) return std::nullopt;
    const NotesTextRange selectedRange{range->location, range->length};
    return NotesComposeFacts{
        .surfaceID = NotesSurfaceIdentity::surfaceID(std::string_view(*hostIdentity), *windowIdentity,
                                                     candidate.elementIdentity, candidate.containerIdentity),
        .revisionId = revisionId,
        .draft = std::move(*draft),
        .selectedRange = selectedRange,
        .placement = NotesPlacementExtractor::extract(candidate, selectedRange, reader)};
}

std::optional<SurfaceContracts<Steps::Product>> Steps::contracts(const Facts& facts) {
    auto surfaceID = NotesSuggestionSurfaceStateBuilder::offeredSurfaceID(facts);
    if (!surfaceID) return std::nullopt;
    auto surface = NotesSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    return SurfaceContracts<Product>{
        .product = Product{.surfaceID = std::move(*surfaceID), .revisionId = facts.revisionId, .userDraft = facts.draft},
        .suggestionSurface = std::move(*surface)};
}

std::optional<NotesNativeMacSurfaceValidationSnapshot> NotesNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) {
    if (!root) return std::nullopt;
    const auto candidate = NotesFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    const auto read = Steps::facts(*root, *candidate, revisionId, reader);
    if (!read) return std::nullopt;
    auto built = Steps::contracts(*read);
    if (!built) return std::nullopt;
    return NotesNativeMacSurfaceValidationSnapshot{
        .product = std::move(built->product),
        .suggestionSurface = std::move(built->suggestionSurface),
        .role = candidate->role,
        .subrole = candidate->subrole,
        .editorIdentifier = std::string(NotesFocusedEditableFinder::bodyIdentifier),
        .bodyContainerIdentifier = std::string(NotesFocusedEditableFinder::bodyContainerIdentifier),
        .readKind = NotesDraftTruthReadKind::authoritative};
}

// MARK: Projections

void NotesNativeMacSurfaceAdapter::moveObservation(std::string draft, TailProof proof) {
    auto& observation = *liveObservation_;
    observation.draft = std::move(draft);
    observation.draftUTF16Length = proof.expectedUTF16Length;
    observation.selectedRange = NotesTextRange{proof.expectedUTF16Length, 0};
    observation.placement.reset();
    observation.tailProof = std::move(proof);
}

void NotesNativeMacSurfaceAdapter::applyRuntimeDraftProjection(int32_t processIdentifier,
                                                               const SuggestionSurfaceState& previous,
                                                               const SuggestionSurfaceState& projected) {
    if (!liveObservation_) return;
    const auto& observation = *liveObservation_;
    std::optional<TailProof> proof;
    if (observation.processIdentifier == processIdentifier && observation.surfaceID == previous.surfaceID &&
        projected.surfaceID == previous.surfaceID && SuggestionTextBytes::equals(observation.draft, previous.draft) &&
        observation.selectedRange == NotesTextRange{observation.draftUTF16Length, 0}) {
        proof = tailProof(previous.draft, projected.draft, observation.draftUTF16Length);
    }
    if (!proof) {
        liveObservation_.reset();
        return;
    }
    moveObservation(std::string(projected.draft), std::move(*proof));
}

void NotesNativeMacSurfaceAdapter::projectAuthorizedInsertion(std::string_view text, std::string_view surfaceID) {
    if (!liveObservation_) return;
    const auto& observation = *liveObservation_;
    std::optional<TailProof> proof;
    std::string draft = observation.draft + std::string(text);
    // The tail proof refuses a text with a line break.
    if (observation.surfaceID == surfaceID && !text.empty()) {
        proof = tailProof(observation.draft, draft, observation.draftUTF16Length);
    }
    if (!proof) {
        liveObservation_.reset();
        return;
    }
    moveObservation(std::move(draft), std::move(*proof));
}

void NotesNativeMacSurfaceAdapter::invalidateDraftTruth() { liveObservation_.reset(); }

}  // namespace corvaline
