#pragma once

// One read of Slack's composer in two phases. `prepare` reads the draft, selection, context and
// placement and notes the surface identifier before the long reads; `terminalSnapshot` keeps the
// read only when the identifier is unchanged after them (the conversation did not switch during
// the read); `makeFacts` joins the two. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceWindowTitle.h"
#include "SurfaceAdapters/Slack/NativeMac/Compose/SlackComposeTextRange.h"
#include "SurfaceAdapters/Slack/NativeMac/Compose/SlackSurfaceIdentity.h"
#include "SurfaceAdapters/Slack/NativeMac/Context/SlackContextTextBlock.h"
#include "SurfaceAdapters/Slack/NativeMac/Context/SlackContextTextExtractor.h"
#include "SurfaceAdapters/Slack/NativeMac/Context/SlackCurrentUserIdentityExtractor.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "SurfaceAdapters/Slack/NativeMac/Placement/SlackGhostPlacementExtractor.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct SlackContextObservation {
    // Reading order, top first.
    std::vector<SlackContextTextBlock> blocks;
    SlackCurrentUserIdentityEvidence currentUserIdentity;
    bool operator==(const SlackContextObservation&) const = default;
};

struct SlackComposeRouteProof {
    // Computed before the long reads.
    std::string surfaceID;
    bool operator==(const SlackComposeRouteProof&) const = default;
};

struct SlackComposePreparedFacts {
    std::string rawDraft;
    SlackComposeTextRange selectedRange;
    std::optional<SuggestionPlacement> ghostPlacementArea{};
    SurfaceContextEvidence<SlackContextObservation> contextEvidence;
    SlackComposeRouteProof preReadRouteProof;
    bool operator==(const SlackComposePreparedFacts&) const = default;
};

struct SlackComposeSurfaceFingerprint {
    std::string surfaceID;
    std::string windowTitle;
    std::string role;
    std::string description;
    bool operator==(const SlackComposeSurfaceFingerprint&) const = default;
};

template <class Element>
struct SlackComposeTerminalSnapshot {
    // The composer as re-checked after the reads.
    SlackFocusedEditableFinder::FocusedEditableCandidate<Element> candidate;
    SlackComposeSurfaceFingerprint fingerprint;
};

struct SlackComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string description;
    std::string windowTitle;
    std::string rawDraft;
    SlackComposeTextRange selectedRange;
    std::optional<SuggestionPlacement> ghostPlacementArea{};
    SurfaceContextEvidence<SlackContextObservation> contextEvidence;
    bool operator==(const SlackComposeFacts&) const = default;
};

class SlackComposeFactExtractor final {
public:
    SlackComposeFactExtractor() = delete;

    static constexpr float readTimeout = 0.05f;

    using BlockEvidence = SurfaceContextEvidence<std::vector<SlackContextTextBlock>>;

    template <class Element>
    static std::optional<SlackComposeFacts> extract(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const Element& currentUserIdentityRoot, uint64_t revisionId, const AXReading<Element>& reader,
        const std::optional<BlockEvidence>& contextEvidenceOverride) {
        const auto preReadTitle = windowTitle(candidate.element, reader).value_or("");
        const auto prepared = prepare(candidate, currentUserIdentityRoot, reader, contextEvidenceOverride, preReadTitle);
        if (!prepared) return std::nullopt;
        const auto rechecked = SlackFocusedEditableFinder::candidate(candidate.element, reader);
        if (!rechecked) return std::nullopt;
        const auto terminalTitle = windowTitle(rechecked->element, reader).value_or("");
        const auto snapshot = terminalSnapshot(*rechecked, *prepared, terminalTitle, reader);
        if (!snapshot) return std::nullopt;
        return makeFacts(*prepared, *snapshot, revisionId);
    }

    // An override stands for the conversation: neither it nor the current user is read then.
    template <class Element>
    static std::optional<SlackComposePreparedFacts> prepare(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const Element& currentUserIdentityRoot, const AXReading<Element>& reader,
        const std::optional<BlockEvidence>& contextEvidenceOverride, const std::string& preReadWindowTitle) {
        auto rawDraft = reader.stringAttribute("AXValue", candidate.element, readTimeout);
        if (!rawDraft) return std::nullopt;
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, readTimeout);
        if (!range) return std::nullopt;
        const SlackComposeTextRange selectedRange{range->location, range->length};

        BlockEvidence blocks = BlockEvidence::notRead();
        auto user = SlackCurrentUserIdentityEvidence::unresolved();
        if (contextEvidenceOverride) {
            blocks = *contextEvidenceOverride;
        } else {
            blocks = SlackContextTextExtractor::extract(candidate, reader);
            user = SlackCurrentUserIdentityExtractor::extract(currentUserIdentityRoot, reader);
        }

        auto placement = SlackGhostPlacementExtractor::extract(candidate, selectedRange, reader);
        return SlackComposePreparedFacts{
            .rawDraft = std::move(*rawDraft),
            .selectedRange = selectedRange,
            .ghostPlacementArea = std::move(placement),
            .contextEvidence = observationEvidence(blocks, user),
            .preReadRouteProof = {SlackSurfaceIdentity::surfaceID(candidate.chromeAXNodeID, candidate.role,
                                                                  candidate.description, preReadWindowTitle)}};
    }

    template <class Element>
    static std::optional<SlackComposeTerminalSnapshot<Element>> terminalSnapshot(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const SlackComposePreparedFacts& prepared, const std::string& windowTitle, const AXReading<Element>& reader) {
        auto fingerprint = surfaceFingerprint(candidate, windowTitle, reader);
        if (!fingerprint || fingerprint->surfaceID != prepared.preReadRouteProof.surfaceID) return std::nullopt;
        return SlackComposeTerminalSnapshot<Element>{.candidate = candidate, .fingerprint = std::move(*fingerprint)};
    }

    template <class Element>
    static SlackComposeFacts makeFacts(const SlackComposePreparedFacts& prepared,
                                       const SlackComposeTerminalSnapshot<Element>& terminalSnapshot,
                                       uint64_t revisionId) {
        return SlackComposeFacts{.surfaceID = terminalSnapshot.fingerprint.surfaceID,
                                 .revisionId = revisionId,
                                 .role = terminalSnapshot.candidate.role,
                                 .description = terminalSnapshot.candidate.description,
                                 .windowTitle = terminalSnapshot.fingerprint.windowTitle,
                                 .rawDraft = prepared.rawDraft,
                                 .selectedRange = prepared.selectedRange,
                                 .ghostPlacementArea = prepared.ghostPlacementArea,
                                 .contextEvidence = prepared.contextEvidence};
    }

    // Reads nothing; optional like the other steps of the read.
    template <class Element>
    static std::optional<SlackComposeSurfaceFingerprint> surfaceFingerprint(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const std::string& windowTitle, const AXReading<Element>&) {
        return SlackComposeSurfaceFingerprint{
            .surfaceID = SlackSurfaceIdentity::surfaceID(candidate.chromeAXNodeID, candidate.role,
                                                         candidate.description, windowTitle),
            .windowTitle = windowTitle,
            .role = candidate.role,
            .description = candidate.description};
    }

    // The title of the element's window, by the rule every native chat adapter shares.
    template <class Element>
    static std::optional<std::string> windowTitle(const Element& element, const AXReading<Element>& reader) {
        return SurfaceWindowTitle::of(element, reader, readTimeout);
    }

    // A proven empty conversation still carries the current user.
    static SurfaceContextEvidence<SlackContextObservation> observationEvidence(
        const BlockEvidence& blocks, const SlackCurrentUserIdentityEvidence& user) {
        if (blocks.is<BlockEvidence::ProvenEmpty>()) {
            return SurfaceContextEvidence<SlackContextObservation>::proven(
                SlackContextObservation{.blocks = {}, .currentUserIdentity = user},
                blocks.as<BlockEvidence::ProvenEmpty>()->proof);
        }
        return blocks.map([&](const std::vector<SlackContextTextBlock>& found) {
            return SlackContextObservation{.blocks = found, .currentUserIdentity = user};
        });
    }
};

}  // namespace corvaline
