#pragma once

// The reading entry of the WhatsApp desktop app. It keeps nothing between reads: every call
// finds the composer, reads its draft, selection and window title, proves which chat is open
// from the message table next to it, and, for contract reads, the visible messages of that chat.
// Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/StatelessSurfaceReadEntries.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceWindowTitle.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppContextTextExtractor.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppFocusedEditableFinder.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppPlacementExtractor.h"
#include "SurfaceProductContracts/WhatsApp/WhatsAppSurfaceProductContract.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct WhatsAppComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    // Always "AXTextArea".
    std::string role;
    // Empty when unreadable.
    std::string description;
    // Always "ChatBar_ComposerTextView".
    std::string identifier;
    // Empty when unreadable.
    std::string windowTitle;
    // Empty when the composer has no value.
    std::string rawDraft;
    WhatsAppTextRange selectedRange;
    WhatsAppTranscriptIdentityEvidence transcriptIdentityEvidence;
    std::optional<SuggestionPlacement> placement{};
    SurfaceContextEvidence<std::vector<WhatsAppContextTextBlock>> contextEvidence;
    bool operator==(const WhatsAppComposeFacts&) const = default;
};

struct WhatsAppNativeMacContextTextBlockEvidence {
    std::string rawText;
    std::optional<SuggestionRect> frame{};
    int64_t proximityRank = 0;
    bool operator==(const WhatsAppNativeMacContextTextBlockEvidence&) const = default;
};

struct WhatsAppNativeMacSurfaceValidationSnapshot {
    WhatsAppSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<WhatsAppNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const WhatsAppNativeMacSurfaceValidationSnapshot&) const = default;
};

// What the output executor types into: the composer as it reads at the moment of the call.
struct WhatsAppNativeMacInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;
};

class WhatsAppSurfaceIdentity final {
public:
    WhatsAppSurfaceIdentity() = delete;

    // "whatsapp:" and the stable hash of the five texts joined by U+001F: another chat, window
    // title or composer description is another surface.
    static std::string surfaceID(std::string_view role, std::string_view description, std::string_view identifier,
                                 std::string_view transcriptDescription, std::string_view windowTitle);
};

class WhatsAppSuggestionSurfaceStateBuilder final {
public:
    WhatsAppSuggestionSurfaceStateBuilder() = delete;

    // Needs an identifier and a caret collapsed at the end of the draft.
    static std::optional<SuggestionSurfaceState> build(const WhatsAppComposeFacts& facts);
};

class WhatsAppSurfaceProductContractBuilder final {
public:
    WhatsAppSurfaceProductContractBuilder() = delete;

    // The bubbles without their frames, under the chat's identity.
    static WhatsAppSurfaceProductContract build(const WhatsAppComposeFacts& facts, std::string normalizedSurfaceID);
};

class WhatsAppNativeMacSurfaceAdapter final
    : public StatelessSurfaceReadEntries<WhatsAppNativeMacSurfaceAdapter, WhatsAppSurfaceProductContract> {
public:
    static constexpr std::string_view bundleIdentifier = "net.whatsapp.WhatsApp";
    static constexpr float readTimeout = 0.05f;

    using BlockEvidence = SurfaceContextEvidence<std::vector<WhatsAppContextTextBlock>>;
    using SurfaceStateBuilder = WhatsAppSuggestionSurfaceStateBuilder;

    // A surface read never reads the message table.
    static BlockEvidence surfaceRead() { return BlockEvidence::notRead(); }
    static std::nullopt_t productRead() { return std::nullopt; }

    std::optional<WhatsAppNativeMacInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                    uint64_t revisionId) const {
        const LiveAXReader reader;
        const auto candidate = WhatsAppFocusedEditableFinder::find(root, reader);
        if (!candidate) return std::nullopt;
        const auto read = facts(*candidate, root, revisionId, reader, BlockEvidence::notRead());
        if (!read) return std::nullopt;
        auto surface = WhatsAppSuggestionSurfaceStateBuilder::build(*read);
        if (!surface) return std::nullopt;
        return WhatsAppNativeMacInjectionTarget{.surface = std::move(*surface), .element = candidate->element};
    }

    template <class Element>
    std::optional<WhatsAppNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, std::nullopt);
        if (!read) return std::nullopt;
        auto built = contracts(*read);
        if (!built) return std::nullopt;
        std::vector<WhatsAppNativeMacContextTextBlockEvidence> contextText;
        if (const auto blocks = read->contextEvidence.provenValue()) {
            for (const auto& block : *blocks) {
                contextText.push_back(WhatsAppNativeMacContextTextBlockEvidence{
                    .rawText = block.rawText, .frame = block.frame, .proximityRank = block.proximityRank});
            }
        }
        return WhatsAppNativeMacSurfaceValidationSnapshot{.product = std::move(built->product),
                                                          .suggestionSurface = std::move(built->suggestionSurface),
                                                          .contextText = std::move(contextText)};
    }

    static std::optional<SurfaceContracts<WhatsAppSurfaceProductContract>> contracts(const WhatsAppComposeFacts& facts);

    // The facts of a found composer. An override stands for the message context (`notRead` for
    // surface-only reads); without one the context is read from the root.
    template <class Element>
    static std::optional<WhatsAppComposeFacts> facts(
        const WhatsAppFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader,
        const std::optional<BlockEvidence>& contextEvidenceOverride) {
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, readTimeout);
        if (!range) return std::nullopt;
        const WhatsAppTextRange selectedRange{.location = range->location, .length = range->length};
        // Only a composer without a value is empty: a value that could not be read may hold text
        // after the caret, and an empty draft there would be offered at its end.
        const AXStringReadResult value = reader.stringAttributeResult("AXValue", candidate.element, readTimeout);
        if (value.is<AXStringReadResult::Failure>()) return std::nullopt;
        auto rawDraft = value.availableValue().value_or("");
        auto windowTitle = SurfaceWindowTitle::of(candidate.element, reader, readTimeout).value_or("");
        auto identity = WhatsAppContextTextExtractor::surfaceIdentityContext(candidate.element, reader);
        if (!identity) return std::nullopt;
        auto context = contextEvidenceOverride ? *contextEvidenceOverride
                                               : WhatsAppContextTextExtractor::extract(root, *identity, reader);
        auto surfaceID = WhatsAppSurfaceIdentity::surfaceID(candidate.role, candidate.description, candidate.identifier,
                                                            identity->rawDescription, windowTitle);
        auto placement = WhatsAppPlacementExtractor::extract(candidate, selectedRange, rawDraft, reader);
        return WhatsAppComposeFacts{.surfaceID = std::move(surfaceID),
                                    .revisionId = revisionId,
                                    .role = candidate.role,
                                    .description = candidate.description,
                                    .identifier = candidate.identifier,
                                    .windowTitle = std::move(windowTitle),
                                    .rawDraft = std::move(rawDraft),
                                    .selectedRange = selectedRange,
                                    .transcriptIdentityEvidence = std::move(*identity),
                                    .placement = std::move(placement),
                                    .contextEvidence = std::move(context)};
    }

    template <class Element>
    static std::optional<WhatsAppComposeFacts> facts(const std::optional<Element>& root, uint64_t revisionId,
                                                     const AXReading<Element>& reader,
                                                     const std::optional<BlockEvidence>& contextEvidenceOverride) {
        const auto candidate = WhatsAppFocusedEditableFinder::find(root, reader);
        if (!candidate) return std::nullopt;
        return facts(*candidate, root, revisionId, reader, contextEvidenceOverride);
    }
};

}  // namespace corvaline
