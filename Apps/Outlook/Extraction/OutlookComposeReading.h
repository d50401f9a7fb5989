#pragma once

// Finds the focused Outlook message body (a text area inside the compose web view) and reads
// its structure: the draft must be exactly the first paragraph, and on request the quoted
// message is read as the prior message. Stateless; main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"
#include "SurfaceProductContracts/ContextTextBlock.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

using OutlookTextRange = SurfaceTextRange;

// The draft ends where the body's first paragraph ends.
enum class OutlookDraftBoundaryProof { firstDirectDraftNodeEnd };

struct OutlookComposeBodyStructureRead {
    // Both present when read with product evidence, both absent without.
    std::optional<OutlookComposerOwnershipProof> composerOwnership{};
    std::optional<std::vector<ContextTextBlock>> priorMessageBlocks{};
    bool operator==(const OutlookComposeBodyStructureRead&) const = default;
};

struct OutlookComposeProductEvidence {
    OutlookSubjectFieldEvidence subjectFieldEvidence;
    OutlookComposerOwnershipProof composerOwnershipProof = OutlookComposerOwnershipProof::standaloneNewMessage;
    SurfaceContextEvidence<std::vector<ContextTextBlock>> priorMessageContextEvidence;
    bool operator==(const OutlookComposeProductEvidence&) const = default;
};

struct OutlookComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string domIdentifier;
    std::string windowTitle;
    std::string userDraft;
    OutlookTextRange selectedRange;
    std::optional<OutlookDraftBoundaryProof> draftBoundaryProof{};
    std::optional<OutlookComposeProductEvidence> productEvidence{};
    std::optional<SuggestionPlacement> placement{};
    bool operator==(const OutlookComposeFacts&) const = default;
};

class OutlookFocusedEditableFinder final {
public:
    OutlookFocusedEditableFinder() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float windowReadTimeout = 0.05f;
    static constexpr std::string_view editorIdentifier = "ms-outlook-mac-text-editor";
    static constexpr std::string_view composeURL = "outlook-mobile-compose://";
    static constexpr size_t maximumChainLength = 24;
    static constexpr int maximumDepth = 24;
    static constexpr int maximumVisitedNodes = 1799;
    static constexpr size_t childrenLimit = 160;

    struct FocusedEditableCandidate {
        AXUIElement element;
        std::string role;
        std::string domIdentifier;
        SuggestionRect frame;
        std::string windowTitle;
        std::optional<SuggestionRect> windowFrame{};
        std::string finderStrategy;
    };

    using Reader = AXReading<AXUIElement>;

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    static bool isBroadTraversalRoot(const AXUIElement& element, const Reader& reader);

    struct WebAreaMatch {
        bool isWebArea = false;
        bool isComposeWebArea = false;
    };

    static WebAreaMatch webAreaMatch(const AXUIElement& element, const Reader& reader);

    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const Reader& reader,
                                                             bool insideComposeWebArea,
                                                             std::string_view finderStrategy);
};

class OutlookComposeStructureExtractor final {
public:
    OutlookComposeStructureExtractor() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float valueReadTimeout = 0.05f;
    static constexpr size_t childrenLimit = 160;
    static constexpr int nodeBudget = 512;

    using Reader = AXReading<AXUIElement>;

    static std::optional<OutlookComposeBodyStructureRead> read(const AXUIElement& body, std::string_view exactUserDraft,
                                                               bool includeProductEvidence, const Reader& reader);

    // CR LF and lone CR become LF, the fragments are joined by LF and the ends trimmed.
    static std::string mechanicallyJoinedContext(const std::vector<std::string>& fragments);
};

}  // namespace corvaline
