#pragma once

// Reads the Messages app: the focused compose field, its draft, selection, window title and caret
// placement, and the conversation transcript. Stateless; every call reads afresh and returns
// nothing unless a collapsed caret at the end of a found compose field is proved. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceWindowTitle.h"
#include "SurfaceAdapters/Common/Candidates/StatelessSurfaceReadEntries.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesContextTextExtractor.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesFocusedEditableFinder.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesPlacementExtractor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct MessagesComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string description;
    std::string placeholder;
    std::string identifier;
    std::string help;
    std::string windowTitle;
    std::string rawDraft;
    MessagesTextRange selectedRange;
    std::optional<SuggestionPlacement> placement{};
    SurfaceContextEvidence<MessagesTranscriptContext> transcriptEvidence;
    bool operator==(const MessagesComposeFacts&) const = default;
};

struct MessagesNativeMacContextTextBlockEvidence {
    MessagesTranscriptBlockKind kind = MessagesTranscriptBlockKind::messageContainer;
    std::string rawDescription;
    std::optional<SuggestionRect> frame{};
    int64_t proximityRank = 0;
    bool operator==(const MessagesNativeMacContextTextBlockEvidence&) const = default;
};

struct MessagesNativeMacSurfaceValidationSnapshot {
    MessagesSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<MessagesNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const MessagesNativeMacSurfaceValidationSnapshot&) const = default;
};

template <class Element>
struct MessagesNativeMacInjectionTarget {
    SuggestionSurfaceState surface;
    Element element;
};

class MessagesSurfaceIdentity final {
public:
    MessagesSurfaceIdentity() = delete;

    // "messages:" and the stable hash of the five fields joined by U+001F; neither the draft nor
    // the placeholder takes part, so typing keeps the identifier.
    static std::string surfaceID(std::string_view role, std::string_view description, std::string_view identifier,
                                 std::string_view help, std::string_view windowTitle) {
        std::string joined;
        for (const auto field : {role, description, identifier, help}) {
            joined.append(field);
            joined.push_back('\x1F');
        }
        joined.append(windowTitle);
        return "messages:" + SurfaceIdentityHash::stableHash(joined);
    }
};

class MessagesSuggestionSurfaceStateBuilder final {
public:
    MessagesSuggestionSurfaceStateBuilder() = delete;

    // The caret must be collapsed at the end of the draft.
    static std::optional<std::string> offeredSurfaceID(const MessagesComposeFacts& facts) {
        auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
        if (!surfaceID) return std::nullopt;
        if (facts.selectedRange.length != 0 ||
            facts.selectedRange.location != static_cast<int64_t>(text::utf16Length(facts.rawDraft))) {
            return std::nullopt;
        }
        return surfaceID;
    }

    static std::optional<SuggestionSurfaceState> build(const MessagesComposeFacts& facts) {
        auto surfaceID = offeredSurfaceID(facts);
        if (!surfaceID) return std::nullopt;
        return SuggestionSurfaceState{.surfaceID = std::move(*surfaceID),
                                      .revisionId = facts.revisionId,
                                      .surroundingContextObservationRevision = std::nullopt,
                                      .draft = facts.rawDraft,
                                      .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                      .canInject = true,
                                      .proofKind = SuggestionSurfaceProofKind::live,
                                      .projectionBaseDraft = std::nullopt};
    }
};

class MessagesSurfaceProductContractBuilder final {
public:
    MessagesSurfaceProductContractBuilder() = delete;

    static SurfaceContextEvidence<MessagesTranscriptSnapshot> build(
        const SurfaceContextEvidence<MessagesTranscriptContext>& evidence) {
        return evidence.map([](const MessagesTranscriptContext& context) {
            MessagesTranscriptSnapshot snapshot{.containerDescription = context.description, .blocks = {}};
            for (const auto& block : context.blocks) {
                snapshot.blocks.push_back(MessagesTranscriptBlockEvidence{
                    .kind = block.kind, .rawDescription = block.rawDescription, .proximityRank = block.proximityRank});
            }
            return snapshot;
        });
    }
};

class MessagesNativeMacSurfaceAdapter final
    : public StatelessSurfaceReadEntries<MessagesNativeMacSurfaceAdapter, MessagesSurfaceProductContract> {
public:
    static constexpr float factsReadTimeout = 0.05f;

    using TranscriptEvidence = SurfaceContextEvidence<MessagesTranscriptContext>;
    using SurfaceStateBuilder = MessagesSuggestionSurfaceStateBuilder;

    // A surface read never reads the transcript.
    static TranscriptEvidence surfaceRead() { return TranscriptEvidence::notRead(); }
    static std::nullopt_t productRead() { return std::nullopt; }

    template <class Element>
    std::optional<MessagesNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, std::nullopt);
        if (!read) return std::nullopt;
        auto built = contracts(*read);
        if (!built) return std::nullopt;
        std::vector<MessagesNativeMacContextTextBlockEvidence> contextText;
        if (const auto context = read->transcriptEvidence.provenValue()) {
            for (const auto& block : context->blocks) {
                contextText.push_back(MessagesNativeMacContextTextBlockEvidence{.kind = block.kind,
                                                                                .rawDescription = block.rawDescription,
                                                                                .frame = block.frame,
                                                                                .proximityRank = block.proximityRank});
            }
        }
        return MessagesNativeMacSurfaceValidationSnapshot{.product = std::move(built->product),
                                                          .suggestionSurface = std::move(built->suggestionSurface),
                                                          .contextText = std::move(contextText)};
    }

    // MARK: Steps shared with the output executor

    template <class Element>
    std::optional<MessagesComposeFacts> facts(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader,
        const std::optional<SurfaceContextEvidence<MessagesTranscriptContext>>& contextOverride) const {
        const auto candidate = MessagesFocusedEditableFinder::find(root, reader);
        if (!candidate) return std::nullopt;
        return facts(*candidate, root, revisionId, reader, contextOverride);
    }

    template <class Element>
    std::optional<MessagesComposeFacts> facts(
        const MessagesFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader,
        const std::optional<SurfaceContextEvidence<MessagesTranscriptContext>>& contextOverride) const {
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, factsReadTimeout);
        if (!range) return std::nullopt;
        // A proven absence is the empty field; a failed or timed-out read proves no draft at all, and
        // taking it as empty would offer a suggestion for text the field may well hold.
        const auto value = reader.stringAttributeResult("AXValue", candidate.element, factsReadTimeout);
        if (value.template is<AXStringReadResult::Failure>()) return std::nullopt;
        std::string rawDraft = value.availableValue().value_or("");
        std::string title = SurfaceWindowTitle::of(candidate.element, reader, factsReadTimeout).value_or("");
        auto transcript = contextOverride ? *contextOverride : MessagesContextTextExtractor::extract(root, reader);
        std::string surfaceID = MessagesSurfaceIdentity::surfaceID(candidate.role, candidate.description,
                                                                   candidate.identifier, candidate.help, title);
        const MessagesTextRange selectedRange{range->location, range->length};
        auto placement = MessagesPlacementExtractor::extract(candidate, selectedRange, reader);
        return MessagesComposeFacts{.surfaceID = std::move(surfaceID),
                                    .revisionId = revisionId,
                                    .role = candidate.role,
                                    .description = candidate.description,
                                    .placeholder = candidate.placeholder,
                                    .identifier = candidate.identifier,
                                    .help = candidate.help,
                                    .windowTitle = std::move(title),
                                    .rawDraft = std::move(rawDraft),
                                    .selectedRange = selectedRange,
                                    .placement = std::move(placement),
                                    .transcriptEvidence = std::move(transcript)};
    }

    static std::optional<SurfaceContracts<MessagesSurfaceProductContract>> contracts(const MessagesComposeFacts& facts) {
        auto surfaceID = MessagesSuggestionSurfaceStateBuilder::offeredSurfaceID(facts);
        if (!surfaceID) return std::nullopt;
        auto surface = MessagesSuggestionSurfaceStateBuilder::build(facts);
        if (!surface) return std::nullopt;
        MessagesSurfaceProductContract product{
            .surfaceID = std::move(*surfaceID),
            .revisionId = facts.revisionId,
            .compose = MessagesComposeSnapshot{.draft = facts.rawDraft, .placeholder = facts.placeholder},
            .transcriptEvidence = MessagesSurfaceProductContractBuilder::build(facts.transcriptEvidence)};
        return SurfaceContracts<MessagesSurfaceProductContract>{.product = std::move(product),
                                                                .suggestionSurface = std::move(*surface)};
    }
};

}  // namespace corvaline
