#pragma once

// Whether a focused "Note" text area is the comment editor that Codex opens over a
// selected part of one of its replies: the editor in its form, the numbered markers
// beside its overlay, the Codex task composer below the same main landmark, and that
// composer's annotations attachment, each in exactly the expected shape.

#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouterReads.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvaline::openai_desktop {

inline constexpr std::string_view responseAnnotationIdentityPrefix = "response-annotations-attachment:";

// The marker indexes beside the editor overlay; empty when the overlay stands alone.
using OptionalResponseAnnotationMarkerProof = std::set<int64_t>;

struct ResponseAnnotationsAttachmentProof {
    int64_t annotationCount = 0;
};

// The editor's annotation form and the overlay that holds it.
struct ResponseAnnotationEditorPlacement {
    AXUIElement form;
    AXUIElement overlay;
};

class CodexResponseAnnotationAuthoringProof {
public:
    using Reads = OpenAIDesktopSurfaceRouterReads;
    using Reader = AXReading<AXUIElement>;
    using TargetProof = OpenAIDesktopWritingTargetProof;

    explicit CodexResponseAnnotationAuthoringProof(Reads& reads);

    std::optional<TargetProof> proof(const AXUIElement& editor, const std::string& domIdentifier,
                                     const std::vector<std::string>& domClasses);

    // "Response annotation " followed by a positive decimal index, on a button without
    // a title.
    static std::optional<int64_t> markerIndex(std::string_view role, std::string_view title,
                                              std::string_view description);

    // "N annotation(s)", as the attachment and its group text write a count.
    static std::string annotationCountText(int64_t count);

private:
    static constexpr int formAncestors = 12;
    static constexpr int anchorLevels = 8;
    static constexpr int webAreaAncestors = 40;
    static constexpr int attachmentAncestors = 8;
    static constexpr int controlDepth = 12;
    static constexpr int64_t controlVisitLimit = 256;
    static constexpr int popUpDepth = 3;
    static constexpr int64_t popUpVisitLimit = 128;
    static constexpr std::string_view removeAttachment = "Remove annotations attachment";

    std::optional<int64_t> markerIndex(const AXUIElement& element) const;

    std::optional<ResponseAnnotationEditorPlacement> formAndOverlay(const AXUIElement& editor) const;

    // The element outside the form whose siblings are exactly the markers.
    std::optional<AXUIElement> structuralMarkerAnchor(const AXUIElement& form) const;

    std::optional<OptionalResponseAnnotationMarkerProof> markerProof(const AXUIElement& overlay) const;

    struct Controls {
        int64_t visited = 0;
        std::vector<AXUIElement> textAreas{};
        std::vector<std::string> buttonKeys{};
    };

    bool formControlsAreExact(const AXUIElement& form, const AXUIElement& editor) const;

    bool collectControls(const AXUIElement& node, int depth, Controls& controls) const;

    // Children first to last; the first incomplete child makes the node incomplete.
    bool walkChildrenInOrder(const AXUIElement& node, const std::string& role, int depth, int lastDepth,
                             FunctionRef<bool(const AXUIElement&)> visit) const;

    std::optional<AXUIElement> nearestWebArea(const AXUIElement& overlay) const;

    struct MatchWalk {
        int64_t visited = 0;
        std::vector<AXUIElement> matches{};
    };

    std::optional<AXUIElement> uniqueLandmarkMain(const AXUIElement& webArea) const;

    // Below `node` (which is not itself a candidate).
    bool collectLandmarkMains(const AXUIElement& node, int depth, MatchWalk& walk) const;

    std::optional<ResponseAnnotationsAttachmentProof> attachmentProof(const AXUIElement& composer) const;

    // Found, or not found here (both empty), or contradictory (second true).
    std::pair<std::optional<ResponseAnnotationsAttachmentProof>, bool> attachmentSearch(
        const AXUIElement& ancestor) const;

    bool collectPopUpButtons(const AXUIElement& node, int depth, int64_t& visited,
                             std::vector<AXUIElement>& popUps) const;

    std::optional<ResponseAnnotationsAttachmentProof> exactAttachment(const AXUIElement& button) const;

    // The text of the static text that is the element, its only child or its only
    // grandchild (while `depth` lasts).
    std::optional<std::string> soleStaticText(const AXUIElement& element, int depth) const;

    Reads& reads_;
};

}  // namespace corvaline::openai_desktop
