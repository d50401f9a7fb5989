#pragma once

// The reading entry of the Teams app: the common leased read over the Teams steps. A retained
// composer is one the application's focus route still leads to, with the same identity; a read is
// committed only when the composer, its window and its surface identifier are unchanged from
// before the read to after it. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "Apps/Teams/Extraction/TeamsComposeDraftExtractor.h"
#include "Apps/Teams/Extraction/TeamsComposeFacts.h"
#include "Apps/Teams/Extraction/TeamsContextTextExtractor.h"
#include "Apps/Teams/Extraction/TeamsFocusedEditableFinder.h"
#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceLeasePolicy.h"
#include "Apps/Teams/Extraction/TeamsPlacementExtractor.h"
#include "Apps/Teams/TeamsApp.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/ContextOverrideReadSteps.h"
#include "SurfaceAdapters/Candidates/LeasedSurfaceReader.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceWindowTitle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct TeamsLiveComposeRead {
    TeamsFocusedEditableFinder::FocusedEditableCandidate candidate;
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

// The Teams steps of the leased read. An override stands for the chat pane; suggestion-only
// reads never read it.
struct TeamsNativeMacSurfaceReadSteps
    : ContextOverrideReadSteps<SurfaceContextEvidence<std::vector<TeamsContextTextBlock>>> {
    using Candidate = TeamsFocusedEditableFinder::FocusedEditableCandidate;
    using SemanticIdentity = TeamsNativeMacSurfaceSemanticIdentity;
    using Fingerprint = std::string;
    using Facts = TeamsComposeFacts;
    using Read = TeamsLiveComposeRead;
    using Product = TeamsSurfaceProductContract;

    // What a read gathers before its terminal check.
    struct Prepared {
        TeamsComposeSurfaceFingerprint fingerprint;
        ContextEvidence contextEvidence;
        std::optional<SuggestionPlacement> placement;
    };
    // The reads and the composer as the terminal check read it again.
    struct Pending {
        Prepared prepared;
        Candidate rechecked;
    };

    static constexpr float traversalTimeout = 0.02f;
    static constexpr float windowTimeout = 0.05f;
    static constexpr float valueReadTimeout = 0.05f;
    static constexpr bool searchFailureDropsLease = false;

    static std::optional<Candidate> find(const AXUIElement& root, const Reader& reader);
    // The element as a candidate now, its focus confirmed by the application's focus route.
    static std::optional<Candidate> retained(const AXUIElement& root, const AXUIElement& element, const Reader& reader);
    static std::optional<SemanticIdentity> semanticIdentity(const Candidate& candidate);
    // The application's focused window.
    static std::optional<AXUIElement> window(const AXUIElement& root, const Candidate& candidate,
                                             const Reader& reader);
    // The chat pane is read from the application element, unless an override stands for it. The
    // composer re-read after the long reads must give the same surface identifier, or the chat or
    // the window switched during the read. The draft may have moved on; the prepared one is kept.
    static std::optional<Pending> readSurface(const Candidate& candidate, const AXUIElement& root,
                                              const AXUIElement& window, uint64_t revisionId, const Reader& reader,
                                              const Scope& contextEvidenceOverride);
    static Fingerprint fingerprint(const Pending& pending) { return pending.prepared.fingerprint.surfaceID; }
    static std::optional<Candidate> renewedAfterRead(const AXUIElement&, const AXUIElement&, const Pending& pending,
                                                     const Reader&) {
        return pending.rechecked;
    }
    static Read read(const Candidate& candidate, Pending pending, uint64_t revisionId);
    static const Facts& facts(const Read& read) { return read.facts; }

    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts) {
        return TeamsSuggestionSurfaceRule::contracts(facts);
    }
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts) {
        return TeamsSuggestionSurfaceRule::suggestionSurfaceState(facts);
    }
    static std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader, const Scope& contextEvidenceOverride);

    // The value, selection, draft and window title of the composer, and its surface identifier.
    static std::optional<TeamsComposeSurfaceFingerprint> surfaceFingerprint(const Candidate& candidate,
                                                                            const Reader& reader);
    static TeamsComposeFacts assemble(const Candidate& candidate, Prepared prepared, uint64_t revisionId);
};

// Compiled once, in the adapter's source.
extern template class LeaseFreeSurfaceReads<TeamsNativeMacSurfaceReadSteps>;
extern template class LeasedSurfaceReader<TeamsNativeMacSurfaceReadSteps>;

class TeamsNativeMacSurfaceAdapter final : public LeasedSurfaceReader<TeamsNativeMacSurfaceReadSteps> {
public:
    using Steps = TeamsNativeMacSurfaceReadSteps;
    static constexpr std::string_view bundleIdentifier = TeamsApp::bundleId;
    static constexpr float valueReadTimeout = Steps::valueReadTimeout;

    using BlockEvidence = Steps::ContextEvidence;

    std::optional<TeamsNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const AXReading<AXUIElement>& reader) const;
};

}  // namespace corvaline
