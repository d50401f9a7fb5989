#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AutoComplete/Policy/AutocompleteSurfaceSettlementPolicy.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The session's memory of its own text mutations and of pending placement and geometry checks,
// stored by value in the session. For every fresh read it answers whether the read can be used,
// must be taken again, must be ignored while the display holds, or shows that the surface is gone.
// It never waits: the budgets count reads, and the runtime spaces them.
//
// Drafts are compared byte for byte; deletions count characters (extended grapheme clusters).
struct AutocompleteSurfaceRefreshCoordinator {
    enum class TextMutationReason {
        insertion,
        backwardDeletion,
        acceptedTab,
    };

    // How many leading bytes a stale draft shares with the expectation.
    struct StaleDraftAgreement {
        SharedText draft{};
        std::size_t sharedPrefixBytes = 0;
    };
    // The agreements of the stale drafts already judged, found by their buffers. A chained
    // mutation's expectation is the last one with characters added or removed at its end, so the
    // agreements carry over by reading only the bytes that changed, and keeping the history
    // bounded costs what the keystroke costs, not what the draft costs. Facts derived from the
    // drafts alone: they take no part in equality.
    struct StaleDraftAgreements {
        std::vector<StaleDraftAgreement> known{};

        bool operator==(const StaleDraftAgreements&) const { return true; }
    };

    struct PendingTextMutation {
        std::string surfaceID{};
        TextMutationReason reason = TextMutationReason::insertion;
        // Absent when it cannot be known.
        std::optional<SharedText> expectedDraftAfterMutation{};
        // Drafts that, when read, show the mutation has not landed yet.
        std::set<AutocompleteUTF8Text::Key> staleDrafts{};
        // What is known of how the stale drafts agree with the expectation.
        StaleDraftAgreements staleDraftAgreements{};
        // A read strictly between an old draft and the expected one also counts as stale.
        bool partialExpectedDraftsAreStale = false;
        int64_t remainingLaggingReadRetries = 0;
        int64_t remainingMissingReadRecoveryRetries = 0;

        bool operator==(const PendingTextMutation&) const = default;
    };

    // What a resolved mutation leaves behind: a late read of an old draft is an echo of the past,
    // not the user deleting the text again.
    struct ResolvedTextMutationEvidence {
        TextMutationReason reason = TextMutationReason::insertion;
        SharedText expectedDraftAfterMutation{};
        std::set<AutocompleteUTF8Text::Key> staleDrafts{};
        int64_t remainingConfirmationRetries = 0;

        bool operator==(const ResolvedTextMutationEvidence&) const = default;
    };

    struct PendingPlacementReadiness {
        std::string surfaceID{};
        SharedText draft{};
        int64_t remainingLaggingReadRetries = 0;

        bool operator==(const PendingPlacementReadiness&) const = default;
    };

    struct PendingGeometry {
        std::string surfaceID{};
        SharedText draft{};
        // The last read awaiting confirmation.
        SuggestionSurfaceState candidate{};
        int64_t remainingRetries = 0;

        bool operator==(const PendingGeometry&) const = default;
    };

    static constexpr int64_t defaultStaleDraftHistoryLimitPerSurface = 12;
    static constexpr int64_t defaultStaleDraftHistorySurfaceLimit = 3;

    // The policy's five limits (each at least 0) and the two history limits, nothing pending.
    explicit AutocompleteSurfaceRefreshCoordinator(
        const AutocompleteSurfaceSettlementPolicy& policy = AutocompleteSurfaceSettlementPolicy::premium());

    int64_t textMutationLaggingReadRetryLimit;
    int64_t missingTextMutationReadRecoveryRetryLimit;
    int64_t placementLaggingReadRetryLimit;
    int64_t geometryStabilityRetryLimit;
    int64_t staleDraftHistoryLimitPerSurface;
    int64_t staleDraftHistorySurfaceLimit;
    int64_t postResolutionStaleReadRetryLimit;
    std::optional<PendingTextMutation> pendingTextMutation{};
    std::map<std::string, ResolvedTextMutationEvidence> resolvedTextMutationEvidenceBySurfaceID{};
    std::optional<PendingPlacementReadiness> pendingPlacementReadiness{};
    std::optional<PendingGeometry> pendingGeometry{};

    // A keystroke the session projected: `deletedCount` characters deleted backward, or text
    // inserted, on `surface` (absent: the keystroke's field is unknown, and all text-mutation
    // state is forgotten). A later mutation of the same surface chains onto a pending one.
    // `projectedDraft`, the draft the input is expected to leave, is shared as the expectation
    // when it is exactly that.
    void rememberTextMutation(const std::optional<std::string>& insertedText, int64_t deletedCount,
                              const std::optional<SuggestionSurfaceState>& surface,
                              const SharedText* projectedDraft = nullptr);
    // A Tab acceptance typed into the field: `before` is the proof before it, `after` the proof
    // with the accepted text.
    void rememberAcceptedTab(const SuggestionSurfaceState& before, const SuggestionSurfaceState& after);

    // A read after a mutation. `expectedDraft` is the session's own expectation of the surface;
    // it matters only when no mutation of this surface is pending.
    AutocompleteSurfaceRefreshCommand textMutationReadDecision(const SuggestionSurfaceState& surface,
                                                               const std::optional<SharedText>& expectedDraft);
    // A read that found no surface. Proceed means nothing of this surface is pending.
    AutocompleteSurfaceRefreshCommand missingTextMutationReadDecision(const std::optional<std::string>& missingSurfaceID);
    // Proceed, retry or holdCurrent.
    AutocompleteSurfaceRefreshAction placementReadinessDecision(const SuggestionSurfaceState& surface);
    // Proceed, retry or holdCurrent.
    AutocompleteSurfaceRefreshAction geometryStabilityDecision(const std::optional<SuggestionSurfaceState>& previous,
                                                               const SuggestionSurfaceState& current);
    // Whether a read is the old draft of a mutation that expects exactly `expectedDraft`; uses
    // no budget. A read that differs only by collapsed boundary white space, or shows the
    // expectation, resolves the mutation.
    bool isLaggingTextMutationRead(std::string_view surfaceID, std::string_view surfaceDraft,
                                   std::string_view expectedDraft);

    // Forgets every pending check and all resolved evidence; the limits stay.
    void resetPendingState();
    // Forgets the placement and geometry checks; the text-mutation state stays.
    void forgetDisplaySettlement();

    bool operator==(const AutocompleteSurfaceRefreshCoordinator&) const = default;

private:
    std::set<AutocompleteUTF8Text::Key> boundedStaleDrafts(std::set<AutocompleteUTF8Text::Key> drafts,
                                                           TextMutationReason reason,
                                                           const std::optional<SharedText>& expectedDraft,
                                                           std::initializer_list<const SharedText*> prioritizing,
                                                           StaleDraftAgreements& agreements) const;
    static bool isDirectionalStaleDraft(std::string_view draft, TextMutationReason reason,
                                        const std::optional<SharedText>& expectedDraft);
    // The same judgement from the draft's agreement with the expectation, learnt when unknown.
    static bool isDirectional(const SharedText& draft, TextMutationReason reason,
                              const std::optional<SharedText>& expectedDraft, StaleDraftAgreements& agreements);
    static bool isPartialExpectedDraft(std::string_view draft, const PendingTextMutation& pending);
    AutocompleteSurfaceRefreshCommand resolvedTextMutationReadDecision(const SuggestionSurfaceState& surface,
                                                                       const std::optional<SharedText>& expectedDraft);
    void rememberResolvedTextMutation(const PendingTextMutation& mutation);
    void forgetEvidence(const std::string& surfaceID);
    PendingTextMutation pendingMutation(std::string surfaceID, TextMutationReason reason,
                                        std::optional<SharedText> expectedDraft,
                                        std::set<AutocompleteUTF8Text::Key> staleDrafts,
                                        StaleDraftAgreements agreements) const;

    static double lineHeight(const SuggestionPlacement& a, const SuggestionPlacement& b);
    static bool geometryIsStable(const SuggestionSurfaceState& a, const SuggestionSurfaceState& b);
    static bool needsGeometryConfirmation(const SuggestionSurfaceState& previous, const SuggestionSurfaceState& current);
};

std::string_view name(AutocompleteSurfaceRefreshCoordinator::TextMutationReason reason);

}  // namespace corvaline
