#pragma once

// The reading entry of the Slack desktop app: the common leased read over Slack's steps. A
// retained composer must still read focused, with the same identity; a read is committed only
// when the composer, its window, its title and its identity are unchanged from before the read
// to after it. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Apps/Slack/Compose/SlackComposeFactExtractor.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "Apps/Slack/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "Apps/Slack/Extraction/SlackSurfaceBuilders.h"
#include "Apps/Slack/SlackApp.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/ContextOverrideReadSteps.h"
#include "SurfaceAdapters/Candidates/LeasedSurfaceReader.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvaline {

// What a retained composer must still be.
struct SlackNativeMacSurfaceSemanticIdentity {
    struct StableKey {
        struct ChromeAXNodeID {
            std::string value;
            bool operator==(const ChromeAXNodeID&) const = default;
        };
        struct Description {
            std::string value;
            bool operator==(const Description&) const = default;
        };
        struct FocusedRoleOnly {
            bool operator==(const FocusedRoleOnly&) const = default;
        };
        CaseVariant<ChromeAXNodeID, Description, FocusedRoleOnly> value;

        static StableKey chromeAXNodeID(std::string id);
        static StableKey description(std::string text);
        static StableKey focusedRoleOnly();
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const StableKey&) const = default;
    };

    // Trimmed, never empty.
    std::string role;
    // Trimmed, possibly empty.
    std::string description;
    StableKey stableKey;
    bool operator==(const SlackNativeMacSurfaceSemanticIdentity&) const = default;
};
extern template class CaseVariant<
    SlackNativeMacSurfaceSemanticIdentity::StableKey::ChromeAXNodeID,
    SlackNativeMacSurfaceSemanticIdentity::StableKey::Description,
    SlackNativeMacSurfaceSemanticIdentity::StableKey::FocusedRoleOnly>;

struct SlackLiveComposeRead {
    SlackFocusedEditableFinder::FocusedEditableCandidate candidate;
    SlackComposeFacts facts;
};

// What the output executor writes into.
using SlackNativeMacInjectionTarget = SurfaceInjectionTarget;

struct SlackNativeMacContextTextBlockEvidence {
    std::vector<std::string> rawTextFragments;
    SlackContextAuthorEvidence authorEvidence;
    SuggestionRect frame;
    int64_t proximityRank = 0;
    bool operator==(const SlackNativeMacContextTextBlockEvidence&) const = default;
};

struct SlackNativeMacSurfaceValidationSnapshot {
    SlackSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<SlackNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const SlackNativeMacSurfaceValidationSnapshot&) const = default;
};

class SlackNativeMacSurfaceLeasePolicy final {
public:
    SlackNativeMacSurfaceLeasePolicy() = delete;

    static constexpr float identityReadTimeout = 0.02f;

    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static std::optional<SlackNativeMacSurfaceSemanticIdentity> semanticIdentity(const Candidate& candidate);

    // Read afresh; an unavailable role or description is empty, an unavailable node identifier
    // absent.
    static std::optional<SlackNativeMacSurfaceSemanticIdentity> semanticIdentity(const AXUIElement& element,
                                                                                 const Reader& reader);
};

// The Slack steps of the leased read. An override stands for the conversation; suggestion-only
// reads never read the conversation or the current user.
struct SlackNativeMacSurfaceReadSteps
    : ContextOverrideReadSteps<SurfaceContextEvidence<std::vector<SlackContextTextBlock>>> {
    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    using SemanticIdentity = SlackNativeMacSurfaceSemanticIdentity;
    using Fingerprint = std::string;
    using Facts = SlackComposeFacts;
    using Read = SlackLiveComposeRead;
    using Product = SlackSurfaceProductContract;

    // The reads before the terminal check and the snapshot the check took.
    struct Pending {
        SlackComposePreparedFacts prepared;
        SlackComposeTerminalSnapshot snapshot;
    };

    static constexpr float traversalTimeout = 0.02f;
    static constexpr float windowTimeout = 0.05f;
    static constexpr bool searchFailureDropsLease = true;

    static std::optional<Candidate> find(const AXUIElement& root, const Reader& reader);
    static std::optional<Candidate> retained(const AXUIElement& root, const AXUIElement& element, const Reader& reader);
    static std::optional<SemanticIdentity> semanticIdentity(const Candidate& candidate);
    // The application's focused window.
    static std::optional<AXUIElement> window(const AXUIElement& root, const Candidate& candidate,
                                             const Reader& reader);
    // A title that changed during the reads is another conversation: the title is read before
    // the long reads and again in the terminal snapshot, with the composer read once more.
    static std::optional<Pending> readSurface(const Candidate& candidate, const AXUIElement& root,
                                              const AXUIElement& window, uint64_t revisionId, const Reader& reader,
                                              const Scope& contextEvidenceOverride);
    static Fingerprint fingerprint(const Pending& pending) { return pending.snapshot.fingerprint.surfaceID; }
    static std::optional<Candidate> renewedAfterRead(const AXUIElement& root, const AXUIElement& element,
                                                     const Pending& pending, const Reader& reader);
    static Read read(const Candidate& candidate, Pending pending, uint64_t revisionId);
    static const Facts& facts(const Read& read) { return read.facts; }

    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts);
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts);
    static std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader, const Scope& contextEvidenceOverride);
};

// Compiled once, in the adapter's source.
extern template class LeaseFreeSurfaceReads<SlackNativeMacSurfaceReadSteps>;
extern template class LeasedSurfaceReader<SlackNativeMacSurfaceReadSteps>;

class SlackNativeMacSurfaceAdapter final : public LeasedSurfaceReader<SlackNativeMacSurfaceReadSteps> {
public:
    using Steps = SlackNativeMacSurfaceReadSteps;
    static constexpr std::string_view bundleIdentifier = SlackApp::bundleId;

    using BlockEvidence = Steps::ContextEvidence;

    std::optional<SlackNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const AXReading<AXUIElement>& reader) const;
};

}  // namespace corvaline
