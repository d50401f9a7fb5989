#pragma once

// One read of Slack's composer in two phases. `prepare` reads the draft, selection, context and
// placement and notes the surface identifier before the long reads; `terminalSnapshot` keeps the
// read only when the identifier is unchanged after them (the conversation did not switch during
// the read); `makeFacts` joins the two. Main thread; it keeps only the last draft it read, so that a
// draft read again unchanged shares that read's buffer.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Slack/Compose/SlackComposeTextRange.h"
#include "Apps/Slack/Compose/SlackSurfaceIdentity.h"
#include "Apps/Slack/Context/SlackContextTextBlock.h"
#include "Apps/Slack/Context/SlackContextTextExtractor.h"
#include "Apps/Slack/Context/SlackCurrentUserIdentityExtractor.h"
#include "Apps/Slack/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "Apps/Slack/Placement/SlackGhostPlacementExtractor.h"
#include "Platform/Core/SharedText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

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
    // Shared by every record the read builds from it.
    SharedText rawDraft;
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

struct SlackComposeTerminalSnapshot {
    // The composer as re-checked after the reads.
    SlackFocusedEditableFinder::FocusedEditableCandidate candidate;
    SlackComposeSurfaceFingerprint fingerprint;
};

struct SlackComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string description;
    std::string windowTitle;
    SharedText rawDraft;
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

    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static std::optional<SlackComposeFacts> extract(const Candidate& candidate,
                                                    const AXUIElement& currentUserIdentityRoot, uint64_t revisionId,
                                                    const Reader& reader,
                                                    const std::optional<BlockEvidence>& contextEvidenceOverride);

    // An override stands for the conversation: neither it nor the current user is read then.
    static std::optional<SlackComposePreparedFacts> prepare(const Candidate& candidate,
                                                            const AXUIElement& currentUserIdentityRoot,
                                                            const Reader& reader,
                                                            const std::optional<BlockEvidence>& contextEvidenceOverride,
                                                            const std::string& preReadWindowTitle);

    static std::optional<SlackComposeTerminalSnapshot> terminalSnapshot(const Candidate& candidate,
                                                                        const SlackComposePreparedFacts& prepared,
                                                                        const std::string& windowTitle,
                                                                        const Reader& reader);

    static SlackComposeFacts makeFacts(const SlackComposePreparedFacts& prepared,
                                       const SlackComposeTerminalSnapshot& terminalSnapshot, uint64_t revisionId);

    // Reads nothing; optional like the other steps of the read.
    static std::optional<SlackComposeSurfaceFingerprint> surfaceFingerprint(const Candidate& candidate,
                                                                            const std::string& windowTitle,
                                                                            const Reader& reader);

    // The title of the element's window, by the rule every native chat adapter shares.
    static std::optional<std::string> windowTitle(const AXUIElement& element, const Reader& reader);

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
