#pragma once

// The reading entry of the Teams app. Every production read goes through the leased live
// compose read: the composer found last time is kept while it still validates (same application
// element, process and window, focus still leading to it, same identity), so a keystroke costs a
// bounded number of reads instead of a search of the Teams tree; a read is committed only when
// the composer, its window and its surface identifier are unchanged from before the read to
// after it. Every copy of an adapter shares one lease. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Candidates/ValidatedAXSurfaceCandidateLease.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsComposeDraftExtractor.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsComposeFacts.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsContextTextExtractor.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsFocusedEditableFinder.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsNativeMacSurfaceLeasePolicy.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsPlacementExtractor.h"
#include "SurfaceProductContracts/Teams/TeamsSurfaceProductContract.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct TeamsLiveComposeRead {
    TeamsFocusedEditableFinder::FocusedEditableCandidate<AXUIElement> candidate;
    TeamsComposeFacts facts;
};

struct TeamsNativeMacContextTextBlockEvidence {
    TeamsTranscriptMessageKind kind = TeamsTranscriptMessageKind::authored;
    std::vector<std::string> rawAuthorFragments;
    std::vector<std::string> rawContentFragments;
    std::optional<SuggestionRect> frame{};
    int64_t proximityRank = 0;
    bool operator==(const TeamsNativeMacContextTextBlockEvidence&) const = default;
};

struct TeamsNativeMacSurfaceValidationSnapshot {
    TeamsSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<TeamsNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const TeamsNativeMacSurfaceValidationSnapshot&) const = default;
};

class TeamsNativeMacSurfaceAdapter final {
public:
    static constexpr std::string_view bundleIdentifier = "com.microsoft.teams2";
    static constexpr float traversalTimeout = 0.02f;
    static constexpr float windowTimeout = 0.05f;
    static constexpr float valueReadTimeout = 0.05f;

    using Lease = ValidatedAXSurfaceCandidateLease<TeamsNativeMacSurfaceSemanticIdentity, std::string>;
    using Candidate = TeamsFocusedEditableFinder::FocusedEditableCandidate<AXUIElement>;
    using BlockEvidence = SurfaceContextEvidence<std::vector<TeamsContextTextBlock>>;

    TeamsNativeMacSurfaceAdapter() : retainedSurfaceHandle_(Lease::make()) {}

    // MARK: Over the live accessibility interface, through the lease

    // Never reads the chat pane.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const {
        const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, BlockEvidence::notRead());
        if (!read) return std::nullopt;
        return TeamsSuggestionSurfaceRule::suggestionSurfaceState(read->facts);
    }

    std::optional<SurfaceContracts<TeamsSurfaceProductContract>> surfaceContracts(
        const std::optional<AXUIElement>& root, uint64_t revisionId) const {
        const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, std::nullopt);
        if (!read) return std::nullopt;
        return TeamsSuggestionSurfaceRule::contracts(read->facts);
    }

    std::optional<TeamsSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                      uint64_t revisionId) const {
        auto read = surfaceContracts(root, revisionId);
        if (!read) return std::nullopt;
        return std::move(read->product);
    }

    SurfaceCandidateLeaseValidationSnapshot retainedSurfaceCandidateLeaseSnapshot() const {
        return retainedSurfaceHandle_->validationSnapshot();
    }

    // The leased read the output side shares. An override stands for the chat pane, which is then
    // not read. A failing check of the retained composer drops the lease and the same call
    // searches afresh.
    std::optional<TeamsLiveComposeRead> liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                        const AXReading<AXUIElement>& reader,
                                                        const std::optional<BlockEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        if (!root) {
            lease.invalidate();
            return std::nullopt;
        }
        if (lease.lease()) {
            const auto renewed = lease.candidate<Candidate>(
                *root, reader, traversalTimeout, windowTimeout,
                [&](const AXUIElement& element) { return renewedCandidate(*root, element, reader); },
                [](const Candidate& candidate) { return TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(candidate); });
            if (renewed) {
                if (auto read = committedLiveComposeRead(*renewed, *root, revisionId, reader, contextEvidenceOverride)) {
                    return read;
                }
            }
        }
        const auto found = TeamsFocusedEditableFinder::find(root, reader);
        if (!found) return std::nullopt;
        return committedLiveComposeRead(*found, *root, revisionId, reader, contextEvidenceOverride);
    }

    // MARK: Over any reader, without the lease

    template <class Element>
    std::optional<SurfaceContracts<TeamsSurfaceProductContract>> surfaceContracts(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, std::nullopt);
        if (!read) return std::nullopt;
        return TeamsSuggestionSurfaceRule::contracts(*read);
    }

    template <class Element>
    std::optional<TeamsSurfaceProductContract> surfaceProductContract(const std::optional<Element>& root,
                                                                      uint64_t revisionId,
                                                                      const AXReading<Element>& reader) const {
        auto read = surfaceContracts(root, revisionId, reader);
        if (!read) return std::nullopt;
        return std::move(read->product);
    }

    template <class Element>
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<Element>& root,
                                                                 uint64_t revisionId,
                                                                 const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, BlockEvidence::notRead());
        if (!read) return std::nullopt;
        return TeamsSuggestionSurfaceRule::suggestionSurfaceState(*read);
    }

    template <class Element>
    std::optional<TeamsNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, std::nullopt);
        if (!read) return std::nullopt;
        auto built = TeamsSuggestionSurfaceRule::contracts(*read);
        if (!built) return std::nullopt;
        std::vector<TeamsNativeMacContextTextBlockEvidence> contextText;
        if (const auto blocks = read->contextEvidence.provenValue()) {
            for (const auto& block : *blocks) {
                contextText.push_back(TeamsNativeMacContextTextBlockEvidence{
                    .kind = block.kind,
                    .rawAuthorFragments = block.rawAuthorFragments,
                    .rawContentFragments = block.rawContentFragments,
                    .frame = block.frame,
                    .proximityRank = block.proximityRank});
            }
        }
        return TeamsNativeMacSurfaceValidationSnapshot{.product = std::move(built->product),
                                                       .suggestionSurface = std::move(built->suggestionSurface),
                                                       .contextText = std::move(contextText)};
    }

    // MARK: The steps of one read

    // The value, selection, draft and window title of the composer, and its surface identifier.
    template <class Element>
    static std::optional<TeamsComposeSurfaceFingerprint> surfaceFingerprint(
        const TeamsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const AXReading<Element>& reader) {
        auto rawDraft = reader.stringAttribute("AXValue", candidate.element, valueReadTimeout);
        if (!rawDraft) return std::nullopt;
        const auto range = reader.nonNegativeTextRangeAttribute("AXSelectedTextRange", candidate.element, valueReadTimeout);
        if (!range) return std::nullopt;
        const TeamsTextRange selectedRange{.location = range->location, .length = range->length};
        auto observation = TeamsComposeDraftExtractor::extract(*rawDraft, selectedRange, candidate.element, reader);
        if (!observation) return std::nullopt;
        auto windowTitle = MessagesNativeMacSurfaceAdapter::windowTitle(candidate.element, reader).value_or("");
        auto surfaceID = TeamsSurfaceIdentity::surfaceID(candidate.chromeAXNodeID, candidate.role,
                                                         candidate.description, candidate.domIdentifier, windowTitle);
        return TeamsComposeSurfaceFingerprint{.surfaceID = std::move(surfaceID),
                                              .rawDraft = std::move(*rawDraft),
                                              .selectedRange = selectedRange,
                                              .draftObservation = std::move(*observation),
                                              .windowTitle = std::move(windowTitle)};
    }

    // The facts of one composer without the lease. The chat pane is read from the application
    // element, unless an override stands for it.
    template <class Element>
    static std::optional<TeamsComposeFacts> facts(
        const TeamsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader,
        const std::optional<BlockEvidence>& contextEvidenceOverride) {
        auto prepared = prepare(candidate, root, reader, contextEvidenceOverride);
        if (!prepared) return std::nullopt;
        return assemble(candidate, std::move(*prepared), revisionId);
    }

private:
    // What a read gathers before its terminal check.
    struct Prepared {
        TeamsComposeSurfaceFingerprint fingerprint;
        BlockEvidence contextEvidence;
        std::optional<SuggestionPlacement> placement;
    };

    template <class Element>
    static std::optional<Prepared> prepare(const TeamsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                           const std::optional<Element>& root, const AXReading<Element>& reader,
                                           const std::optional<BlockEvidence>& contextEvidenceOverride) {
        auto fingerprint = surfaceFingerprint(candidate, reader);
        if (!fingerprint) return std::nullopt;
        auto context = contextEvidenceOverride ? *contextEvidenceOverride
                                               : TeamsContextTextExtractor::extract(root, reader);
        auto placement = TeamsPlacementExtractor::extract(candidate, fingerprint->selectedRange, reader);
        return Prepared{.fingerprint = std::move(*fingerprint),
                        .contextEvidence = std::move(context),
                        .placement = std::move(placement)};
    }

    template <class Element>
    static TeamsComposeFacts assemble(const TeamsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                      Prepared prepared, uint64_t revisionId) {
        auto& observation = prepared.fingerprint.draftObservation;
        return TeamsComposeFacts{.surfaceID = std::move(prepared.fingerprint.surfaceID),
                                 .revisionId = revisionId,
                                 .role = candidate.role,
                                 .description = candidate.description,
                                 .title = candidate.title,
                                 .placeholder = candidate.placeholder,
                                 .domIdentifier = candidate.domIdentifier,
                                 .chromeAXNodeID = candidate.chromeAXNodeID,
                                 .windowTitle = std::move(prepared.fingerprint.windowTitle),
                                 .rawDraft = std::move(prepared.fingerprint.rawDraft),
                                 .draft = std::move(observation.draft),
                                 .selectedRange = prepared.fingerprint.selectedRange,
                                 .draftSelection = observation.draftSelection,
                                 .quotedPrefixEvidence = std::move(observation.quotedPrefixEvidence),
                                 .placement = std::move(prepared.placement),
                                 .contextEvidence = std::move(prepared.contextEvidence)};
    }

    // The element as a candidate now, its focus confirmed by the application's focus route.
    static std::optional<Candidate> renewedCandidate(const AXUIElement& root, const AXUIElement& element,
                                                     const AXReading<AXUIElement>& reader) {
        return TeamsFocusedEditableFinder::candidate(
            element, reader, TeamsNativeMacSurfaceLeasePolicy::focusedRouteConfirms(root, element, reader));
    }

    // One validated read of one composer, committed as the lease; any failing step drops it.
    std::optional<TeamsLiveComposeRead> committedLiveComposeRead(
        const Candidate& candidate, const AXUIElement& root, uint64_t revisionId,
        const AXReading<AXUIElement>& reader, const std::optional<BlockEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        const auto window = reader.elementAttribute("AXFocusedWindow", root, traversalTimeout);
        if (!window) {
            lease.invalidate();
            return std::nullopt;
        }
        std::optional<Prepared> prepared;
        std::optional<Candidate> rechecked;
        // The terminal snapshot: the composer re-read after the long reads must give the same
        // surface identifier, or the chat or the window switched during the read. The draft may
        // have moved on; the prepared one is kept.
        const auto readSurface = [&]() -> std::optional<std::string> {
            prepared = prepare(candidate, std::optional(root), reader, contextEvidenceOverride);
            if (!prepared) return std::nullopt;
            rechecked = renewedCandidate(root, candidate.element, reader);
            if (!rechecked) return std::nullopt;
            const auto terminal = surfaceFingerprint(*rechecked, reader);
            if (!terminal || terminal->surfaceID != prepared->fingerprint.surfaceID) return std::nullopt;
            return terminal->surfaceID;
        };
        const bool committed = lease.validateAndCommit<Candidate>(
            candidate, root, reader, traversalTimeout, windowTimeout, *window, candidate.element,
            [&](const AXUIElement&) { return rechecked; },
            [](const Candidate& item) { return TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(item); },
            readSurface);
        if (!committed) {
            lease.invalidate();
            return std::nullopt;
        }
        return TeamsLiveComposeRead{.candidate = candidate,
                                    .facts = assemble(candidate, std::move(*prepared), revisionId)};
    }

    template <class Element>
    static std::optional<TeamsComposeFacts> facts(const std::optional<Element>& root, uint64_t revisionId,
                                                  const AXReading<Element>& reader,
                                                  const std::optional<BlockEvidence>& contextEvidenceOverride) {
        const auto candidate = TeamsFocusedEditableFinder::find(root, reader);
        if (!candidate) return std::nullopt;
        return facts(*candidate, root, revisionId, reader, contextEvidenceOverride);
    }

    std::shared_ptr<Lease> retainedSurfaceHandle_;
};

}  // namespace corvaline
