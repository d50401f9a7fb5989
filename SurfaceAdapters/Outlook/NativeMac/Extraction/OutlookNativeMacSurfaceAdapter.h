#pragma once

// Reads the Outlook desktop app: the focused message body, the user's draft up to the caret, the
// proof that the draft ends where the body's first paragraph ends, the caret's placement and, for
// a full read, which message is being written (a new one or an answer, its subject and the quoted
// message) with an opaque continuity identity. Stateless; every call reads afresh and returns
// nothing unless a collapsed caret at the end of a proven draft is found. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/StatelessSurfaceReadEntries.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookComposeReading.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookPlacementExtractor.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookSubjectFieldExtractor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// How much of the body a read takes: the whole value with the subject and the quoted message
// (what the product pipeline reads), or only the text before the caret (every render and
// injection: it never touches the subject or the quote).
enum class OutlookBodyReadScope { fullBody, surfacePrefix };

struct OutlookNativeMacSurfaceValidationSnapshot {
    OutlookSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    bool operator==(const OutlookNativeMacSurfaceValidationSnapshot&) const = default;
};

struct OutlookNativeMacInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;
};

class OutlookSurfaceIdentity final {
public:
    OutlookSurfaceIdentity() = delete;

    // "outlook:" and the stable hash of role, DOM identifier, window title and the window and
    // compose frames' x, y and width, joined by U+001F. The height does not take part: the body
    // grows as the user writes.
    static std::string surfaceID(std::string_view role, std::string_view domIdentifier, std::string_view windowTitle,
                                 const std::optional<SuggestionRect>& windowFrame, const SuggestionRect& composeFrame);

    // x, y and width rounded half away from zero and joined by ","; empty without a frame. A
    // coordinate that is not finite is written as 0, one beyond the signed 64-bit range as its
    // nearest end, so no coordinate stops a read.
    static std::string frameComponent(const std::optional<SuggestionRect>& frame);
};

class OutlookContextContinuityIdentity final {
public:
    OutlookContextContinuityIdentity() = delete;

    // "outlook-compose:" and the stable hash of the ownership, the subject and the quoted blocks'
    // texts (joined by U+001E), joined by U+001F: the same message keeps it across reads.
    static std::string identity(const OutlookSubjectFieldEvidence& subject, OutlookComposerOwnershipProof ownership,
                                const std::vector<ContextTextBlock>& blocks);
};

class OutlookSuggestionSurfaceStateBuilder final {
public:
    OutlookSuggestionSurfaceStateBuilder() = delete;

    // A normalized identifier, a proven draft boundary and a collapsed caret at the draft's end.
    static std::optional<SuggestionSurfaceState> build(const OutlookComposeFacts& facts);
};

class OutlookNativeMacSurfaceAdapter final
    : public StatelessSurfaceReadEntries<OutlookNativeMacSurfaceAdapter, OutlookSurfaceProductContract> {
public:
    static constexpr float factsReadTimeout = 0.05f;

    template <class Element>
    using Candidate = OutlookFocusedEditableFinder::FocusedEditableCandidate<Element>;

    using SurfaceStateBuilder = OutlookSuggestionSurfaceStateBuilder;

    // A surface read never reads the subject field or the quoted message; a full-body one proves
    // them too.
    static constexpr OutlookBodyReadScope surfaceRead() { return OutlookBodyReadScope::surfacePrefix; }
    static constexpr OutlookBodyReadScope productRead() { return OutlookBodyReadScope::fullBody; }

    template <class Element>
    std::optional<OutlookNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        auto read = surfaceContracts(root, revisionId, reader);
        if (!read) return std::nullopt;
        return OutlookNativeMacSurfaceValidationSnapshot{.product = std::move(read->product),
                                                         .suggestionSurface = std::move(read->suggestionSurface)};
    }

    // The text before a UTF-16 caret offset; absent past the end or inside a character.
    static std::optional<std::string> draftBeforeCaret(std::string_view value, int64_t location);

    // Only full-body facts, which carry product evidence, make contracts.
    static std::optional<SurfaceContracts<OutlookSurfaceProductContract>> contracts(const OutlookComposeFacts& facts);

    // MARK: Steps shared with the output executor

    template <class Element>
    std::optional<OutlookComposeFacts> facts(const std::optional<Element>& root, uint64_t revisionId,
                                             const AXReading<Element>& reader, OutlookBodyReadScope scope) const {
        const auto candidate = OutlookFocusedEditableFinder::find(root, reader);
        if (!candidate) return std::nullopt;
        return facts(*candidate, revisionId, reader, scope);
    }

    // The facts of a body the finder found.
    template <class Element>
    std::optional<OutlookComposeFacts> facts(const Candidate<Element>& candidate, uint64_t revisionId,
                                             const AXReading<Element>& reader, OutlookBodyReadScope scope) const {
        const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, factsReadTimeout);
        if (!range || range->length != 0 || range->location < 0) return std::nullopt;
        const int64_t location = range->location;
        const bool fullBody = scope == OutlookBodyReadScope::fullBody;
        auto draft = fullBody ? fullBodyDraft(candidate.element, location, reader)
                              : surfacePrefixDraft(candidate.element, location, reader);
        if (!draft) return std::nullopt;
        const auto structure = OutlookComposeStructureExtractor::read(candidate.element, *draft, fullBody, reader);
        if (!structure) return std::nullopt;
        std::optional<OutlookComposeProductEvidence> productEvidence;
        if (fullBody) {
            productEvidence = makeProductEvidence(*structure, candidate.element, reader);
            if (!productEvidence) return std::nullopt;
        }
        const OutlookTextRange selectedRange{.location = location, .length = 0};
        auto placement = OutlookPlacementExtractor::extract(candidate, selectedRange, reader).placement;
        return OutlookComposeFacts{
            .surfaceID = OutlookSurfaceIdentity::surfaceID(candidate.role, candidate.domIdentifier,
                                                           candidate.windowTitle, candidate.windowFrame,
                                                           candidate.frame),
            .revisionId = revisionId,
            .role = candidate.role,
            .domIdentifier = candidate.domIdentifier,
            .windowTitle = candidate.windowTitle,
            .userDraft = std::move(*draft),
            .selectedRange = selectedRange,
            .draftBoundaryProof = OutlookDraftBoundaryProof::firstDirectDraftNodeEnd,
            .productEvidence = std::move(productEvidence),
            .placement = std::move(placement)};
    }

private:
    // The body's text before the caret; at the start nothing is read.
    template <class Element>
    static std::optional<std::string> surfacePrefixDraft(const Element& body, int64_t location,
                                                         const AXReading<Element>& reader) {
        if (location == 0) return std::string();
        const auto text = reader.attributedString(ax::Range{0, location}, body, factsReadTimeout);
        if (!text) return std::nullopt;
        return text->string();
    }

    // The body's value before the caret, which must fall on a character boundary of it.
    template <class Element>
    static std::optional<std::string> fullBodyDraft(const Element& body, int64_t location,
                                                    const AXReading<Element>& reader) {
        const auto value = reader.stringAttributeResult("AXValue", body, factsReadTimeout).availableValue();
        if (!value) return std::nullopt;
        return draftBeforeCaret(*value, location);
    }

    template <class Element>
    static std::optional<OutlookComposeProductEvidence> makeProductEvidence(
        const OutlookComposeBodyStructureRead& structure, const Element& body, const AXReading<Element>& reader) {
        if (!structure.composerOwnership || !structure.priorMessageBlocks) return std::nullopt;
        auto subject = OutlookSubjectFieldExtractor::evidence(body, reader);
        if (!subject) return std::nullopt;
        return productEvidence(std::move(*subject), *structure.composerOwnership, *structure.priorMessageBlocks);
    }

    static OutlookComposeProductEvidence productEvidence(OutlookSubjectFieldEvidence subject,
                                                         OutlookComposerOwnershipProof ownership,
                                                         const std::vector<ContextTextBlock>& blocks);
};

}  // namespace corvaline
