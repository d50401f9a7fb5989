#include "Apps/Messages/Extraction/MessagesNativeMacSurfaceAdapter.h"

#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Candidates/SurfaceWindowTitle.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"
#include "Apps/Messages/Extraction/MessagesPlacementExtractor.h"

#include <utility>

namespace corvaline {

template class LeaseFreeSurfaceReads<MessagesNativeMacSurfaceReadSteps>;
template class StatelessSurfaceReadEntries<MessagesNativeMacSurfaceReadSteps>;

using Steps = MessagesNativeMacSurfaceReadSteps;

std::string MessagesSurfaceIdentity::surfaceID(std::string_view role, std::string_view description,
                                               std::string_view identifier, std::string_view help,
                                               std::string_view windowTitle) {
    const auto joined = SurfaceIdentityHash::joined({role, description, identifier, help, windowTitle});
    return "messages:" + SurfaceIdentityHash::stableHash(joined);
}

std::optional<std::string> MessagesSuggestionSurfaceStateBuilder::offeredSurfaceID(const MessagesComposeFacts& facts) {
    return LiveSurfaceOffer::surfaceID(facts.surfaceID, facts.selectedRange, facts.rawDraft);
}

std::optional<SuggestionSurfaceState> MessagesSuggestionSurfaceStateBuilder::build(const MessagesComposeFacts& facts) {
    return LiveSurfaceOffer::offered(facts.surfaceID, facts.selectedRange, facts.revisionId, facts.rawDraft,
                                     facts.placement);
}

SurfaceContextEvidence<MessagesTranscriptSnapshot> MessagesSurfaceProductContractBuilder::build(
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

std::optional<Steps::Facts> Steps::leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader, const Scope& transcriptOverride) {
    const auto candidate = MessagesFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    return facts(*candidate, root, revisionId, reader, transcriptOverride);
}

std::optional<Steps::Facts> Steps::facts(const Candidate& candidate, const std::optional<AXUIElement>& root,
                                         uint64_t revisionId, const Reader& reader, const Scope& transcriptOverride) {
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, factsReadTimeout);
    if (!range) return std::nullopt;
    // A proven absence is the empty field; a failed or timed-out read proves no draft at all, and
    // taking it as empty would offer a suggestion for text the field may well hold.
    const auto value = reader.stringAttributeResult("AXValue", candidate.element, factsReadTimeout);
    if (value.is<AXStringReadResult::Failure>()) return std::nullopt;
    std::string rawDraft = value.availableValue().value_or("");
    std::string title = SurfaceWindowTitle::of(candidate.element, reader, factsReadTimeout).value_or("");
    auto transcript = transcriptOverride ? *transcriptOverride : MessagesContextTextExtractor::extract(root, reader);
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

std::optional<SurfaceContracts<Steps::Product>> Steps::contracts(const Facts& facts) {
    auto surfaceID = MessagesSuggestionSurfaceStateBuilder::offeredSurfaceID(facts);
    if (!surfaceID) return std::nullopt;
    auto surface = MessagesSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    Product product{.surfaceID = std::move(*surfaceID),
                    .revisionId = facts.revisionId,
                    .compose = MessagesComposeSnapshot{.draft = facts.rawDraft, .placeholder = facts.placeholder},
                    .transcriptEvidence = MessagesSurfaceProductContractBuilder::build(facts.transcriptEvidence)};
    return SurfaceContracts<Product>{.product = std::move(product), .suggestionSurface = std::move(*surface)};
}

std::optional<MessagesNativeMacSurfaceValidationSnapshot> MessagesNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    auto read = contractsRead(root, revisionId, reader);
    if (!read) return std::nullopt;
    std::vector<MessagesNativeMacContextTextBlockEvidence> contextText;
    if (const auto context = read->facts.transcriptEvidence.provenValue()) {
        for (const auto& block : context->blocks) {
            contextText.push_back(MessagesNativeMacContextTextBlockEvidence{.kind = block.kind,
                                                                            .rawDescription = block.rawDescription,
                                                                            .frame = block.frame,
                                                                            .proximityRank = block.proximityRank});
        }
    }
    return MessagesNativeMacSurfaceValidationSnapshot{.product = std::move(read->contracts.product),
                                                      .suggestionSurface = std::move(read->contracts.suggestionSurface),
                                                      .contextText = std::move(contextText)};
}

}  // namespace corvaline
