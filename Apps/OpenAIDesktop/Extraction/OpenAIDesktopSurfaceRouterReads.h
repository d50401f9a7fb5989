#pragma once

// The router's algorithms. Only the router's own sources include this header.

#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "Platform/Core/CaseVariant.h"

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::openai_desktop {

// What made an editable a writing target.
struct OpenAIDesktopWritingTargetProof {
    struct ResponseAnnotationComment {
        std::string annotationIdentity;
        AXUIElement codexMain;
    };
    struct TaskComposer {};
    CaseVariant<ResponseAnnotationComment, TaskComposer> value;

    OpenAIDesktopWritingTarget writingTarget() const {
        return std::holds_alternative<TaskComposer>(value) ? OpenAIDesktopWritingTarget::taskComposer
                                                           : OpenAIDesktopWritingTarget::responseAnnotationComment;
    }
    const ResponseAnnotationComment* comment() const { return std::get_if<ResponseAnnotationComment>(&value); }
};

struct FocusedComposerResolution {
    AXUIElement focusedEditable;
    AXUIElement focusOwner;
    OpenAIDesktopFocusOwnerProof focusOwnerProof;
    OpenAIDesktopWritingTargetProof targetProof;
};

struct FocusedComposerSearch {
    struct Resolved {
        FocusedComposerResolution found;
    };
    struct TransientlyUnavailable {
        OpenAIDesktopTransientRouteUnavailabilityReason reason;
    };
    struct UnsupportedFocus {};
    CaseVariant<Resolved, TransientlyUnavailable, UnsupportedFocus> value;
};

struct LegacyChatBoundaryProof {
    enum class Kind { applicationDialog,
                      landmarkRegion };
    Kind kind;
    AXUIElement boundary;

    OpenAIDesktopRouteProofVariant routeProofVariant() const {
        return kind == Kind::applicationDialog ? OpenAIDesktopRouteProofVariant::chatComposerFormApplicationDialog
                                               : OpenAIDesktopRouteProofVariant::chatComposerFormLandmarkRegion;
    }
};

struct ComposerAncestry {
    bool hasComposerForm = false;
    std::optional<LegacyChatBoundaryProof> legacyChatBoundary{};
    std::optional<AXUIElement> landmarkMain{};
    int64_t codexThreadContainerCount = 0;
    int64_t validCodexThreadContainerCount = 0;
    int64_t validCodexNewTaskHomeMainCount = 0;
};

struct ComposerRouteResolution {
    OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
    OpenAIDesktopRouteAcquisitionDisposition disposition{};
    std::optional<OpenAIDesktopRouteProofVariant> routeProofVariant{};
    std::optional<AXUIElement> chatTranscriptBoundary{};
    std::optional<AXUIElement> codexTranscriptBoundary{};
};

// The bounds of the walks.
inline constexpr int focusPathLength = 8;
inline constexpr int ancestryLength = 40;
inline constexpr int walkDepth = 48;
inline constexpr int64_t walkVisitLimit = 2500;
inline constexpr size_t childrenPerNode = 200;

// One call's reads through one reader. Holds nothing but the reader and the guard
// below, so it is made afresh for every public operation.
class OpenAIDesktopSurfaceRouterReads {
public:
    using Reader = AXReading<AXUIElement>;
    using TargetProof = OpenAIDesktopWritingTargetProof;

    explicit OpenAIDesktopSurfaceRouterReads(const Reader& reader);

    // --- Single reads ---

    static bool cancelled();

    std::string string(std::string_view attribute, const AXUIElement& element) const;
    std::optional<std::string> optionalString(std::string_view attribute, const AXUIElement& element) const;
    std::optional<AXUIElement> element(std::string_view attribute, const AXUIElement& element) const;
    std::optional<AXUIElement> parent(const AXUIElement& element) const;
    std::optional<bool> boolean(std::string_view attribute, const AXUIElement& element) const;
    AXChildrenReadResult<AXUIElement> children(const AXUIElement& element) const;
    std::optional<std::vector<AXUIElement>> availableChildren(const AXUIElement& element) const;
    bool equal(const AXUIElement& first, const AXUIElement& second) const;
    bool contains(const std::vector<AXUIElement>& elements, const AXUIElement& wanted) const;

    static std::string trimmed(std::string_view text);

    // The class names of "AXDOMClassList", each entry split at white space: read as a
    // list of strings, else as one string.
    std::vector<std::string> domClasses(const AXUIElement& element) const;

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name);

    static bool isKnownLeafRole(std::string_view role);

    // A decimal integer: an optional sign and ASCII digits, within 64 bits.
    static std::optional<int64_t> decimalInteger(std::string_view text);

    // --- Writing target proof ---

    // `role` is the element's role when the caller has read it already.
    std::optional<TargetProof> writingTargetProof(const AXUIElement& element,
                                                  const std::optional<std::string>& role = std::nullopt);

    // Defined with the comment editor's structure, in its own header.
    std::optional<TargetProof> responseAnnotationAuthoringProof(const AXUIElement& editor,
                                                                const std::string& domIdentifier,
                                                                const std::vector<std::string>& domClasses);

    // --- Bounded unique-descendant walks ---

    struct Match {
        AXUIElement element;
        std::optional<TargetProof> proof{};
    };
    struct Walk {
        int64_t visited = 0;
        std::vector<Match> matches{};
    };

    // The only descendant of the window whose "AXFocused" is true.
    std::optional<AXUIElement> uniqueFocusedOwner(const AXUIElement& window);

    // The one element with a writing target proof below the roots, with its proof.
    std::optional<Match> uniqueComposerMatch(const std::vector<AXUIElement>& roots);

    // --- Composer ancestry and route ---

    ComposerAncestry composerAncestry(const AXUIElement& editable);

    ComposerRouteResolution composerRouteResolution(const AXUIElement& editable);

    // --- Focused composer search ---

    // A search that a cancellation cut short proves nothing, not even that the focus
    // is elsewhere.
    FocusedComposerSearch focusedComposerSearch(const std::optional<AXUIElement>& root);

    FocusedComposerSearch focusedComposerSearchSteps(const std::optional<AXUIElement>& root);

    OpenAIDesktopSurfaceResolution resolution(const std::optional<AXUIElement>& root);

    OpenAIDesktopSurfaceRoute routeForFocusedEditable(const AXUIElement& editable);

    bool focusOwnerIsCurrent(const AXUIElement& owner, OpenAIDesktopFocusOwnerProof proof, const AXUIElement& root,
                             const AXUIElement& window);

private:
    static void splitAtWhiteSpace(std::string_view text, std::vector<std::string>& into);

    // The editable on the focus path from `start`, else the unique composer below it.
    std::optional<FocusedComposerResolution> composerResolution(const AXUIElement& start, const AXUIElement& owner,
                                                                OpenAIDesktopFocusOwnerProof proof);

    std::optional<Match> editableOnFocusPath(const AXUIElement& start);

    // The walk's answer without visiting the node: cut short (cancelled, beyond a limit), or
    // complete once two matches are in; absent when the node is visited, and counted.
    std::optional<bool> answerBeforeVisit(int depth, Walk& walk);

    // Complete unless a limit, a failed read or cancellation cut the walk short.
    bool collectFocusedOwner(const AXUIElement& node, int depth, Walk& walk);

    bool collectComposer(const AXUIElement& node, int depth, Walk& walk);

    // The children part of both collections. A thread scroll container must have 2 to
    // 200 children and its first one (the transcript) is never walked.
    bool walkChildren(const AXUIElement& node, int depth, Walk& walk, bool threadContainer,
                      FunctionRef<bool(const AXUIElement&, int, Walk&)> collect,
                      std::optional<std::string> role = std::nullopt);

    bool hasCodexThreadContainerShape(const AXUIElement& container, const AXUIElement& branch) const;

    bool hasCodexNewTaskHomeShape(const AXUIElement& main, const std::vector<std::string>& mainClasses,
                                  const AXUIElement& branch) const;

    const Reader& reader_;
    bool provingAuthoring_ = false;
};

}  // namespace corvaline::openai_desktop

namespace corvaline {

extern template class CaseVariant<
    openai_desktop::OpenAIDesktopWritingTargetProof::ResponseAnnotationComment,
    openai_desktop::OpenAIDesktopWritingTargetProof::TaskComposer>;
extern template class CaseVariant<
    openai_desktop::FocusedComposerSearch::Resolved,
    openai_desktop::FocusedComposerSearch::TransientlyUnavailable,
    openai_desktop::FocusedComposerSearch::UnsupportedFocus>;

}  // namespace corvaline
