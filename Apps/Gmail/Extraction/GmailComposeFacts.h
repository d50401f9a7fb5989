#pragma once

// Everything one read of a Gmail compose body established, and the gate that turns it into the
// engine's surface: a surface exists only when the read proved the caret at the end of the
// user's own text.

#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailComposeBodySplitter.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

enum class GmailDraftBoundaryProof {
    structurallyEmpty,
    bodyValueEnd,
    safariTrailingAXWhitespaceArtifact,
    chromeDirectChildrenBoundary,  // the end of the authored text above a quoted message
};
std::string_view name(GmailDraftBoundaryProof proof);
template <> struct RawValueCases<GmailDraftBoundaryProof> {
    static constexpr std::array all{GmailDraftBoundaryProof::structurallyEmpty, GmailDraftBoundaryProof::bodyValueEnd,
                                    GmailDraftBoundaryProof::safariTrailingAXWhitespaceArtifact,
                                    GmailDraftBoundaryProof::chromeDirectChildrenBoundary};
};

struct GmailComposeFacts {
    std::string surfaceID{};
    uint64_t revisionId = 0;
    std::optional<uint64_t> surroundingContextObservationRevision{};
    GmailBrowserKind browserKind = GmailBrowserKind::chrome;
    std::string pageURL{};
    std::string role{};
    std::string bodyDescription{};
    std::string windowTitle{};
    std::string webAreaTitle{};
    std::string subject{};
    std::string rawBody{};
    std::string userDraft{};
    std::string rawPostCaretContext{};
    SurfaceContextEvidence<std::vector<ContextTextBlock>> priorMessageContextEvidence =
        SurfaceContextEvidence<std::vector<ContextTextBlock>>::notRead();
    GmailResponseModeProof responseModeProof = GmailResponseModeProof::unknown;
    GmailComposerPresentation composerPresentation = GmailComposerPresentation::unknown;
    GmailComposerOwnershipProof composerOwnershipProof = GmailComposerOwnershipProof::unknown;
    std::string composerPresentationProof{};
    GmailTextRange selectedRange{};
    std::optional<GmailDraftBoundaryProof> draftBoundaryProof{};
    std::optional<SuggestionPlacement> placement{};

    bool operator==(const GmailComposeFacts&) const = default;
};

class GmailComposerPresentationResolver final {
public:
    GmailComposerPresentationResolver() = delete;

    struct Resolution {
        GmailComposerPresentation presentation = GmailComposerPresentation::unknown;
        std::string proof;
        bool operator==(const Resolution&) const = default;
    };

    static const std::set<std::string>& baselineComposerClasses();
    // Inline under a conversation ("aO9"), a composer of its own, or unknown without the baseline.
    static Resolution resolve(const std::vector<std::string>& composerDOMClasses);
};

class GmailSuggestionSurfaceStateBuilder final {
public:
    GmailSuggestionSurfaceStateBuilder() = delete;

    // The surface gates: a usable identifier, a draft boundary proof, a collapsed caret at the
    // draft's end. The product contract passes the same gates.
    static bool passesSurfaceGates(const GmailComposeFacts& facts);
    static std::optional<SuggestionSurfaceState> build(const GmailComposeFacts& facts);
};

}  // namespace corvaline
