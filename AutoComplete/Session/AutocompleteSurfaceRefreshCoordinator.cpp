#include "AutoComplete/Session/AutocompleteSurfaceRefreshCoordinator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

using Key = AutocompleteUTF8Text::Key;
using Action = AutocompleteSurfaceRefreshAction;
using Reason = AutocompleteSurfaceRefreshCoordinator::TextMutationReason;

AutocompleteSurfaceRefreshCommand command(Action action) {
    return AutocompleteSurfaceRefreshCommand{.action = action, .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal};
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return AutocompleteUTF8Text::hasPrefix(prefix, text);
}

// `longer` is `shorter` followed by spaces the app may have collapsed.
bool extendsByInlineBoundaryWhitespace(std::string_view longer, std::string_view shorter) {
    const std::optional<std::string> rest = AutocompleteUTF8Text::droppingPrefix(shorter, longer);
    return rest && AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespaceOnly(*rest);
}

// The history is a dozen drafts at most; a scan needs no key to be built.
bool contains(const std::set<Key>& drafts, std::string_view draft) {
    return std::any_of(drafts.begin(), drafts.end(), [&](const Key& key) { return key.bytes.view() == draft; });
}

// A draft already held, often in another buffer, is found by one comparison of its bytes rather
// than the two a search of the set makes.
void insert(std::set<Key>& drafts, const SharedText& draft) {
    const bool held = std::any_of(drafts.begin(), drafts.end(), [&](const Key& key) {
        return key.bytes.size() == draft.size() && key.bytes == draft;
    });
    if (!held) drafts.insert(Key::from(draft));
}

// The text without its last `count` characters (fewer when it has fewer).
SharedText droppingLastCharacters(const SharedText& text, int64_t count) {
    if (count <= 0) return text;
    return SharedText(text::droppingLastGraphemes(text, static_cast<std::size_t>(count)));
}

double maxY(const SuggestionRect& rect) {
    const SuggestionRect standard = rect.standardized();
    return standard.y + standard.height;
}

bool within(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

// The leading bytes `a` and `b` share, given that they agree on their first `from`.
std::size_t sharedPrefixBytes(std::string_view a, std::string_view b, std::size_t from) {
    const std::size_t end = std::min(a.size(), b.size());
    std::size_t at = std::min(from, end);
    if (std::memcmp(a.data() + at, b.data() + at, end - at) == 0) return end;
    constexpr std::size_t block = 64;
    while (end - at >= block && std::memcmp(a.data() + at, b.data() + at, block) == 0) at += block;
    while (a[at] == b[at]) ++at;
    return at;
}

AutocompleteSurfaceRefreshCoordinator::StaleDraftAgreement* agreementOf(
    AutocompleteSurfaceRefreshCoordinator::StaleDraftAgreements& agreements, const SharedText& draft) {
    for (AutocompleteSurfaceRefreshCoordinator::StaleDraftAgreement& agreement : agreements.known) {
        if (agreement.draft.sharesBufferWith(draft)) return &agreement;
    }
    return nullptr;
}

// The agreements with `previous` carried over to `expected`, which shares all of the shorter of
// the two with the other (characters were added to or removed from the end), reading no more
// than the added bytes; `previous` itself joins them. Left unknown while nothing is known yet.
void carryAgreements(AutocompleteSurfaceRefreshCoordinator::StaleDraftAgreements& agreements,
                     const SharedText& previous, const SharedText& expected) {
    if (agreements.known.empty()) return;
    const std::size_t shared = std::min(previous.size(), expected.size());
    for (AutocompleteSurfaceRefreshCoordinator::StaleDraftAgreement& agreement : agreements.known) {
        if (agreement.sharedPrefixBytes >= shared) {
            agreement.sharedPrefixBytes = sharedPrefixBytes(agreement.draft, expected, shared);
        }
    }
    if (!agreementOf(agreements, previous)) agreements.known.push_back({.draft = previous, .sharedPrefixBytes = shared});
}

}  // namespace

std::string_view name(AutocompleteSurfaceRefreshCoordinator::TextMutationReason reason) {
    switch (reason) {
        case Reason::insertion:
            return "insertion";
        case Reason::backwardDeletion:
            return "backwardDeletion";
        case Reason::acceptedTab:
            return "acceptedTab";
    }
    return "insertion";
}

AutocompleteSurfaceRefreshCoordinator::AutocompleteSurfaceRefreshCoordinator(
    const AutocompleteSurfaceSettlementPolicy& policy)
    : textMutationLaggingReadRetryLimit(std::max<int64_t>(0, policy.textMutationLaggingReadRetryLimit())),
      missingTextMutationReadRecoveryRetryLimit(
          std::max<int64_t>(0, policy.missingTextMutationReadRecoveryRetryLimit())),
      placementLaggingReadRetryLimit(std::max<int64_t>(0, policy.placementReadinessRetryLimit())),
      geometryStabilityRetryLimit(std::max<int64_t>(0, policy.geometryStabilityRetryLimit())),
      staleDraftHistoryLimitPerSurface(defaultStaleDraftHistoryLimitPerSurface),
      staleDraftHistorySurfaceLimit(defaultStaleDraftHistorySurfaceLimit),
      postResolutionStaleReadRetryLimit(std::max<int64_t>(0, policy.postResolutionStaleReadRetryLimit())) {}

void AutocompleteSurfaceRefreshCoordinator::resetPendingState() {
    pendingTextMutation.reset();
    resolvedTextMutationEvidenceBySurfaceID.clear();
    pendingPlacementReadiness.reset();
    pendingGeometry.reset();
}

void AutocompleteSurfaceRefreshCoordinator::forgetDisplaySettlement() {
    pendingPlacementReadiness.reset();
    pendingGeometry.reset();
}

void AutocompleteSurfaceRefreshCoordinator::forgetEvidence(const std::string& surfaceID) {
    resolvedTextMutationEvidenceBySurfaceID.erase(surfaceID);
}

AutocompleteSurfaceRefreshCoordinator::PendingTextMutation AutocompleteSurfaceRefreshCoordinator::pendingMutation(
    std::string surfaceID, TextMutationReason reason, std::optional<SharedText> expectedDraft,
    std::set<Key> staleDrafts, StaleDraftAgreements agreements) const {
    return PendingTextMutation{
        .surfaceID = std::move(surfaceID),
        .reason = reason,
        .expectedDraftAfterMutation = std::move(expectedDraft),
        .staleDrafts = std::move(staleDrafts),
        .staleDraftAgreements = std::move(agreements),
        .partialExpectedDraftsAreStale = reason != TextMutationReason::backwardDeletion,
        .remainingLaggingReadRetries = textMutationLaggingReadRetryLimit,
        .remainingMissingReadRecoveryRetries = missingTextMutationReadRecoveryRetryLimit,
    };
}

// ---------------------------------------------------------------------------------------------
// Remembering the system's own mutations

void AutocompleteSurfaceRefreshCoordinator::rememberTextMutation(const std::optional<std::string>& insertedText,
                                                                 int64_t deletedCount,
                                                                 const std::optional<SuggestionSurfaceState>& surface,
                                                                 const SharedText* projectedDraft) {
    if (!surface) {
        pendingTextMutation.reset();
        resolvedTextMutationEvidenceBySurfaceID.clear();
        return;
    }
    const bool hasInsertedText = insertedText && !insertedText->empty();
    TextMutationReason reason;
    if (hasInsertedText && deletedCount == 0) {
        reason = TextMutationReason::insertion;
    } else if (!hasInsertedText && deletedCount >= 1) {
        reason = TextMutationReason::backwardDeletion;
    } else {
        // Text typed over a deletion (or nothing at all) cannot be predicted as one draft.
        pendingTextMutation.reset();
        forgetEvidence(surface->surfaceID);
        return;
    }

    // The chained mutation is replaced below; its drafts move over rather than being copied.
    PendingTextMutation* chained =
        pendingTextMutation && pendingTextMutation->surfaceID == surface->surfaceID ? &*pendingTextMutation : nullptr;
    const SharedText* base = !chained                              ? &surface->draft
                             : chained->expectedDraftAfterMutation ? &*chained->expectedDraftAfterMutation
                                                                   : nullptr;
    const SharedText& seed =
        chained && chained->expectedDraftAfterMutation ? *chained->expectedDraftAfterMutation : surface->draft;

    std::set<Key> stale = chained ? std::move(chained->staleDrafts) : std::set<Key>{};
    if (reason == TextMutationReason::insertion) {
        const auto evidence = resolvedTextMutationEvidenceBySurfaceID.find(surface->surfaceID);
        if (evidence != resolvedTextMutationEvidenceBySurfaceID.end() &&
            surface->draft == evidence->second.expectedDraftAfterMutation) {
            stale.insert(evidence->second.staleDrafts.begin(), evidence->second.staleDrafts.end());
        }
    }
    // The seed first: when the surface shows the same text, the set keeps the buffer whose
    // agreement is known.
    insert(stale, seed);
    if (surface->projectionBaseDraft) insert(stale, *surface->projectionBaseDraft);
    insert(stale, surface->draft);

    std::optional<SharedText> expected;
    if (base) {
        if (reason != TextMutationReason::insertion) {
            expected = droppingLastCharacters(*base, deletedCount);
        } else if (projectedDraft && AutocompleteUTF8Text::isConcatenation(*projectedDraft, *base, *insertedText)) {
            expected = *projectedDraft;
        } else {
            expected = SharedText(*base + *insertedText);
        }
    }
    // The agreements were with the chained expectation, which is the base.
    StaleDraftAgreements agreements;
    if (chained && expected) {
        agreements = std::move(chained->staleDraftAgreements);
        carryAgreements(agreements, *base, *expected);
    }

    forgetEvidence(surface->surfaceID);
    std::set<Key> bounded =
        boundedStaleDrafts(std::move(stale), reason, expected, {&seed, &surface->draft}, agreements);
    pendingTextMutation = pendingMutation(surface->surfaceID, reason, std::move(expected), std::move(bounded),
                                          std::move(agreements));
}

void AutocompleteSurfaceRefreshCoordinator::rememberAcceptedTab(const SuggestionSurfaceState& before,
                                                                const SuggestionSurfaceState& after) {
    PendingTextMutation* chained =
        pendingTextMutation && pendingTextMutation->surfaceID == after.surfaceID ? &*pendingTextMutation : nullptr;

    std::set<Key> stale = chained ? std::move(chained->staleDrafts) : std::set<Key>{};
    const auto evidence = resolvedTextMutationEvidenceBySurfaceID.find(after.surfaceID);
    if (evidence != resolvedTextMutationEvidenceBySurfaceID.end() &&
        before.draft == evidence->second.expectedDraftAfterMutation) {
        stale.insert(evidence->second.staleDrafts.begin(), evidence->second.staleDrafts.end());
    }
    insert(stale, before.draft);
    if (before.projectionBaseDraft) insert(stale, *before.projectionBaseDraft);
    if (chained && chained->expectedDraftAfterMutation) insert(stale, *chained->expectedDraftAfterMutation);

    forgetEvidence(after.surfaceID);
    // The accepted text need not extend the chained expectation: its agreements start anew.
    StaleDraftAgreements agreements;
    std::set<Key> bounded = boundedStaleDrafts(std::move(stale), TextMutationReason::acceptedTab, after.draft,
                                               {&before.draft}, agreements);
    pendingTextMutation = pendingMutation(after.surfaceID, TextMutationReason::acceptedTab, after.draft,
                                          std::move(bounded), std::move(agreements));
}

std::set<Key> AutocompleteSurfaceRefreshCoordinator::boundedStaleDrafts(
    std::set<Key> drafts, TextMutationReason reason, const std::optional<SharedText>& expectedDraft,
    std::initializer_list<const SharedText*> prioritizing, StaleDraftAgreements& agreements) const {
    const auto limit = static_cast<std::size_t>(std::max<int64_t>(0, staleDraftHistoryLimitPerSurface));
    if (drafts.size() <= limit) return drafts;

    std::vector<Key> kept;
    const auto isKept = [&](const Key& key) { return std::find(kept.begin(), kept.end(), key) != kept.end(); };
    for (const SharedText* draft : prioritizing) {
        if (kept.size() >= limit) break;
        const auto found = drafts.find(Key::from(*draft));
        if (found != drafts.end() && !isKept(*found)) kept.push_back(*found);
    }

    // Keep what best shows the mutation not having landed: drafts in its direction, nearest the
    // old text first; then the empty draft; then the longest.
    // Each draft's direction is judged once, not at every comparison.
    struct Ranked {
        const Key* key;
        bool directional;
    };
    std::vector<Ranked> ordered;
    ordered.reserve(drafts.size());
    for (const Key& key : drafts) ordered.push_back({&key, isDirectional(key.bytes, reason, expectedDraft, agreements)});
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Ranked& left, const Ranked& right) {
        const std::string_view a = left.key->bytes.view();
        const std::string_view b = right.key->bytes.view();
        if (left.directional != right.directional) return left.directional;
        if (left.directional && a.size() != b.size()) {
            return reason == TextMutationReason::backwardDeletion ? a.size() < b.size() : a.size() > b.size();
        }
        if (a.empty() != b.empty()) return a.empty();
        if (a.size() != b.size()) return a.size() > b.size();
        return a < b;
    });
    for (const Ranked& ranked : ordered) {
        if (kept.size() >= limit) break;
        if (!isKept(*ranked.key)) kept.push_back(*ranked.key);
    }
    std::erase_if(agreements.known, [&](const StaleDraftAgreement& agreement) {
        return std::none_of(kept.begin(), kept.end(),
                            [&](const Key& key) { return key.bytes.sharesBufferWith(agreement.draft); });
    });
    return std::set<Key>(kept.begin(), kept.end());
}

bool AutocompleteSurfaceRefreshCoordinator::isDirectional(const SharedText& draft, TextMutationReason reason,
                                                          const std::optional<SharedText>& expectedDraft,
                                                          StaleDraftAgreements& agreements) {
    if (!expectedDraft) return false;
    const StaleDraftAgreement* agreement = agreementOf(agreements, draft);
    if (!agreement) {
        agreements.known.push_back({.draft = draft, .sharedPrefixBytes = sharedPrefixBytes(draft, *expectedDraft, 0)});
        agreement = &agreements.known.back();
    }
    // The same judgement as `isDirectionalStaleDraft`, from the agreement.
    if (reason == TextMutationReason::backwardDeletion) {
        return agreement->sharedPrefixBytes == expectedDraft->size() && draft.size() > expectedDraft->size();
    }
    return agreement->sharedPrefixBytes == draft.size() && draft.size() < expectedDraft->size();
}

bool AutocompleteSurfaceRefreshCoordinator::isDirectionalStaleDraft(std::string_view draft, TextMutationReason reason,
                                                                    const std::optional<SharedText>& expectedDraft) {
    if (!expectedDraft) return false;
    if (reason == TextMutationReason::backwardDeletion) {
        // The deleted characters are still there.
        return startsWith(draft, *expectedDraft) && draft.size() > expectedDraft->size();
    }
    // The inserted text has not arrived.
    return startsWith(*expectedDraft, draft) && draft.size() < expectedDraft->size();
}

bool AutocompleteSurfaceRefreshCoordinator::isPartialExpectedDraft(std::string_view draft,
                                                                   const PendingTextMutation& pending) {
    if (!pending.partialExpectedDraftsAreStale || !pending.expectedDraftAfterMutation ||
        !startsWith(*pending.expectedDraftAfterMutation, draft)) {
        return false;
    }
    return std::any_of(pending.staleDrafts.begin(), pending.staleDrafts.end(), [&](const Key& stale) {
        return stale.text.size() < draft.size() && startsWith(draft, stale.text);
    });
}

// ---------------------------------------------------------------------------------------------
// Reads after a mutation

AutocompleteSurfaceRefreshCommand AutocompleteSurfaceRefreshCoordinator::textMutationReadDecision(
    const SuggestionSurfaceState& surface, const std::optional<SharedText>& expectedDraft) {
    if (!pendingTextMutation) return resolvedTextMutationReadDecision(surface, expectedDraft);
    if (pendingTextMutation->surfaceID != surface.surfaceID) {
        const std::string otherSurfaceID = pendingTextMutation->surfaceID;
        pendingTextMutation.reset();
        forgetEvidence(otherSurfaceID);
        return resolvedTextMutationReadDecision(surface, expectedDraft);
    }

    PendingTextMutation& pending = *pendingTextMutation;
    const auto dropPending = [&] {
        pendingTextMutation.reset();
        forgetEvidence(surface.surfaceID);
        return command(Action::proceed);
    };
    if (!pending.expectedDraftAfterMutation) return dropPending();

    const SharedText& expected = *pending.expectedDraftAfterMutation;
    if (surface.draft == expected) {
        const PendingTextMutation resolved = pending;
        pendingTextMutation.reset();
        rememberResolvedTextMutation(resolved);
        return command(Action::proceed);
    }
    // The app collapsed spaces at the end; the session proves such reads itself.
    if (extendsByInlineBoundaryWhitespace(expected, surface.draft)) return dropPending();
    // Something else than the mutation's before or after: the session reconciles it.
    if (!isDirectionalStaleDraft(surface.draft, pending.reason, expected)) return dropPending();

    const bool stale = contains(pending.staleDrafts, surface.draft) ||
                       (pending.reason != TextMutationReason::backwardDeletion &&
                        isPartialExpectedDraft(surface.draft, pending));
    if (!stale) return dropPending();
    if (pending.remainingLaggingReadRetries < 1) {
        pendingTextMutation.reset();
        forgetEvidence(surface.surfaceID);
        return command(Action::surfaceProofUnavailable);
    }
    --pending.remainingLaggingReadRetries;
    return command(Action::retry);
}

AutocompleteSurfaceRefreshCommand AutocompleteSurfaceRefreshCoordinator::resolvedTextMutationReadDecision(
    const SuggestionSurfaceState& surface, const std::optional<SharedText>& expectedDraft) {
    const auto found = resolvedTextMutationEvidenceBySurfaceID.find(surface.surfaceID);
    if (found == resolvedTextMutationEvidenceBySurfaceID.end()) return command(Action::proceed);
    ResolvedTextMutationEvidence& evidence = found->second;
    const auto forget = [&] {
        resolvedTextMutationEvidenceBySurfaceID.erase(found);
        return command(Action::proceed);
    };

    if (!expectedDraft || *expectedDraft != evidence.expectedDraftAfterMutation) return forget();
    if (surface.draft == *expectedDraft || extendsByInlineBoundaryWhitespace(*expectedDraft, surface.draft)) {
        return forget();
    }
    if (contains(evidence.staleDrafts, surface.draft) &&
        isDirectionalStaleDraft(surface.draft, evidence.reason, evidence.expectedDraftAfterMutation)) {
        if (evidence.remainingConfirmationRetries > 0) {
            --evidence.remainingConfirmationRetries;
            return command(Action::retry);
        }
        // Keep the evidence: every further echo of the old draft holds as well.
        return command(Action::holdCurrent);
    }
    return forget();
}

void AutocompleteSurfaceRefreshCoordinator::rememberResolvedTextMutation(const PendingTextMutation& mutation) {
    if (postResolutionStaleReadRetryLimit <= 0 || !mutation.expectedDraftAfterMutation || mutation.staleDrafts.empty()) {
        forgetEvidence(mutation.surfaceID);
        return;
    }
    resolvedTextMutationEvidenceBySurfaceID[mutation.surfaceID] = ResolvedTextMutationEvidence{
        .reason = mutation.reason,
        .expectedDraftAfterMutation = *mutation.expectedDraftAfterMutation,
        .staleDrafts = mutation.staleDrafts,
        .remainingConfirmationRetries = postResolutionStaleReadRetryLimit,
    };
    const auto limit = static_cast<std::size_t>(std::max<int64_t>(0, staleDraftHistorySurfaceLimit));
    // The map is ordered by identifier, so the others go in ascending order.
    for (auto it = resolvedTextMutationEvidenceBySurfaceID.begin();
         resolvedTextMutationEvidenceBySurfaceID.size() > limit && it != resolvedTextMutationEvidenceBySurfaceID.end();) {
        if (it->first == mutation.surfaceID) {
            ++it;
        } else {
            it = resolvedTextMutationEvidenceBySurfaceID.erase(it);
        }
    }
}

AutocompleteSurfaceRefreshCommand AutocompleteSurfaceRefreshCoordinator::missingTextMutationReadDecision(
    const std::optional<std::string>& missingSurfaceID) {
    if (!pendingTextMutation) return command(Action::proceed);
    if (!missingSurfaceID || *missingSurfaceID != pendingTextMutation->surfaceID) {
        resetPendingState();
        return command(Action::proceed);
    }
    PendingTextMutation& pending = *pendingTextMutation;
    if (pending.remainingLaggingReadRetries >= 1) {
        --pending.remainingLaggingReadRetries;
        return command(Action::retry);
    }
    if (pending.remainingMissingReadRecoveryRetries >= 1) {
        --pending.remainingMissingReadRecoveryRetries;
        return command(Action::retry);
    }
    const std::string surfaceID = pending.surfaceID;
    pendingTextMutation.reset();
    forgetEvidence(surfaceID);
    return command(Action::surfaceProofUnavailable);
}

bool AutocompleteSurfaceRefreshCoordinator::isLaggingTextMutationRead(std::string_view surfaceID,
                                                                      std::string_view surfaceDraft,
                                                                      std::string_view expectedDraft) {
    const bool pendingExpectsIt = pendingTextMutation && pendingTextMutation->surfaceID == surfaceID &&
                                  pendingTextMutation->expectedDraftAfterMutation == expectedDraft;
    const auto resolve = [&](bool dropPending) {
        if (dropPending) pendingTextMutation.reset();
        forgetEvidence(std::string(surfaceID));
        return false;
    };
    if (extendsByInlineBoundaryWhitespace(expectedDraft, surfaceDraft)) return resolve(pendingExpectsIt);
    if (!pendingExpectsIt) return false;
    if (surfaceDraft == expectedDraft) return resolve(true);
    if (!startsWith(expectedDraft, surfaceDraft)) return false;
    return contains(pendingTextMutation->staleDrafts, surfaceDraft) ||
           isPartialExpectedDraft(surfaceDraft, *pendingTextMutation);
}

// ---------------------------------------------------------------------------------------------
// Placement and geometry

AutocompleteSurfaceRefreshAction AutocompleteSurfaceRefreshCoordinator::placementReadinessDecision(
    const SuggestionSurfaceState& surface) {
    if (!surface.placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>() || !surface.canInject ||
        surface.draft.empty()) {
        pendingPlacementReadiness.reset();
        return Action::proceed;
    }
    if (!pendingPlacementReadiness || pendingPlacementReadiness->surfaceID != surface.surfaceID ||
        pendingPlacementReadiness->draft != surface.draft) {
        // A changed draft starts a new budget.
        pendingPlacementReadiness = PendingPlacementReadiness{
            .surfaceID = surface.surfaceID,
            .draft = surface.draft,
            .remainingLaggingReadRetries = placementLaggingReadRetryLimit,
        };
    }
    if (pendingPlacementReadiness->remainingLaggingReadRetries > 0) {
        --pendingPlacementReadiness->remainingLaggingReadRetries;
        return Action::retry;
    }
    pendingPlacementReadiness.reset();
    return Action::holdCurrent;
}

AutocompleteSurfaceRefreshAction AutocompleteSurfaceRefreshCoordinator::geometryStabilityDecision(
    const std::optional<SuggestionSurfaceState>& previous, const SuggestionSurfaceState& current) {
    if (current.proofKind != SuggestionSurfaceProofKind::live || !current.canInject || !current.readyPlacement()) {
        pendingGeometry.reset();
        return Action::proceed;
    }
    if (pendingGeometry &&
        (pendingGeometry->surfaceID != current.surfaceID || pendingGeometry->draft != current.draft)) {
        pendingGeometry.reset();
    }
    if (pendingGeometry) {
        if (geometryIsStable(pendingGeometry->candidate, current)) {
            pendingGeometry.reset();
            return Action::proceed;
        }
        if (pendingGeometry->remainingRetries < 1) {
            pendingGeometry.reset();
            return Action::holdCurrent;
        }
        pendingGeometry->candidate = current;
        --pendingGeometry->remainingRetries;
        return Action::retry;
    }
    if (!previous || !needsGeometryConfirmation(*previous, current) || geometryStabilityRetryLimit < 1) {
        return Action::proceed;
    }
    pendingGeometry = PendingGeometry{
        .surfaceID = current.surfaceID,
        .draft = current.draft,
        .candidate = current,
        .remainingRetries = geometryStabilityRetryLimit - 1,
    };
    return Action::retry;
}

double AutocompleteSurfaceRefreshCoordinator::lineHeight(const SuggestionPlacement& a, const SuggestionPlacement& b) {
    std::optional<double> smallest;
    const auto consider = [&](std::optional<double> value) {
        if (value && *value > 0 && (!smallest || *value < *smallest)) smallest = *value;
    };
    for (const SuggestionPlacement* placement : {&a, &b}) {
        consider(placement->lineHeight);
        consider(placement->fontSize);
    }
    if (smallest) return *smallest;
    consider(a.caretRect.standardized().height);
    consider(b.caretRect.standardized().height);
    return smallest.value_or(18.0);
}

bool AutocompleteSurfaceRefreshCoordinator::geometryIsStable(const SuggestionSurfaceState& a,
                                                             const SuggestionSurfaceState& b) {
    const SuggestionPlacement* first = a.readyPlacement();
    const SuggestionPlacement* second = b.readyPlacement();
    if (!first || !second) return false;
    const double tolerance = std::max(1.0, 0.15 * lineHeight(*first, *second));
    const SuggestionRect frameA = first->composeFrame.standardized();
    const SuggestionRect frameB = second->composeFrame.standardized();
    const SuggestionRect caretA = first->caretRect.standardized();
    const SuggestionRect caretB = second->caretRect.standardized();
    return within(frameA.x, frameB.x, tolerance) && within(frameA.maxX(), frameB.maxX(), tolerance) &&
           within(frameA.width, frameB.width, tolerance) && within(frameA.y, frameB.y, tolerance) &&
           within(maxY(frameA), maxY(frameB), tolerance) && within(frameA.height, frameB.height, tolerance) &&
           within(caretA.x, caretB.x, tolerance) && within(caretA.y, caretB.y, tolerance) &&
           within(first->remainingInlineWidth, second->remainingInlineWidth, tolerance);
}

bool AutocompleteSurfaceRefreshCoordinator::needsGeometryConfirmation(const SuggestionSurfaceState& previous,
                                                                      const SuggestionSurfaceState& current) {
    if (previous.surfaceID != current.surfaceID) return false;
    const SuggestionPlacement* before = previous.readyPlacement();
    const SuggestionPlacement* after = current.readyPlacement();
    if (!before || !after || *before == *after) return false;
    const double tolerance = std::max(3.0, 0.5 * lineHeight(*before, *after));
    const auto moved = [&](double a, double b) { return std::abs(a - b) > tolerance; };
    const SuggestionRect frameA = before->composeFrame.standardized();
    const SuggestionRect frameB = after->composeFrame.standardized();
    const SuggestionRect caretA = before->caretRect.standardized();
    const SuggestionRect caretB = after->caretRect.standardized();
    const bool frameMoved = moved(frameA.x, frameB.x) || moved(frameA.maxX(), frameB.maxX()) ||
                            moved(frameA.width, frameB.width) || moved(frameA.y, frameB.y) ||
                            moved(maxY(frameA), maxY(frameB)) || moved(frameA.height, frameB.height) ||
                            moved(caretA.y, caretB.y);
    if (caretA.x > caretB.x + tolerance) {
        // The caret jumped left, as at a line wrap: confirm when the line also gained room.
        return frameMoved || after->remainingInlineWidth > before->remainingInlineWidth + tolerance;
    }
    return frameMoved;
}

}  // namespace corvaline
