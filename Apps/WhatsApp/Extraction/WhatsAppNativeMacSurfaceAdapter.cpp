#include "Apps/WhatsApp/Extraction/WhatsAppNativeMacSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Candidates/SurfaceWindowTitle.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"

#include <utility>

namespace corvaline {

template class LeaseFreeSurfaceReads<WhatsAppNativeMacSurfaceReadSteps>;
template class StatelessSurfaceReadEntries<WhatsAppNativeMacSurfaceReadSteps>;

std::string WhatsAppSurfaceIdentity::surfaceID(std::string_view role, std::string_view description,
                                               std::string_view identifier, std::string_view transcriptDescription,
                                               std::string_view windowTitle) {
    return "whatsapp:" + SurfaceIdentityHash::stableHash(SurfaceIdentityHash::joined(
                             {role, description, identifier, transcriptDescription, windowTitle}));
}

std::optional<SuggestionSurfaceState> WhatsAppSuggestionSurfaceStateBuilder::build(const WhatsAppComposeFacts& facts) {
    return LiveSurfaceOffer::offered(facts.surfaceID, facts.selectedRange, facts.revisionId, facts.rawDraft,
                                     facts.placement);
}

WhatsAppSurfaceProductContract WhatsAppSurfaceProductContractBuilder::build(const WhatsAppComposeFacts& facts,
                                                                            std::string normalizedSurfaceID) {
    const auto& identity = facts.transcriptIdentityEvidence;
    return WhatsAppSurfaceProductContract{
        .surfaceID = std::move(normalizedSurfaceID),
        .revisionId = facts.revisionId,
        .compose = WhatsAppComposeSnapshot{.draft = facts.rawDraft, .transcriptIdentityEvidence = identity},
        .contextEvidence = facts.contextEvidence.map([&](const std::vector<WhatsAppContextTextBlock>& blocks) {
            WhatsAppTranscriptSnapshot snapshot{.identityEvidence = identity, .bubbles = {}};
            snapshot.bubbles.reserve(blocks.size());
            for (const auto& block : blocks) {
                snapshot.bubbles.push_back(
                    WhatsAppBubbleEvidence{.rawText = block.rawText, .proximityRank = block.proximityRank});
            }
            return snapshot;
        })};
}

using Steps = WhatsAppNativeMacSurfaceReadSteps;

std::optional<SurfaceContracts<Steps::Product>> Steps::contracts(const Facts& facts) {
    auto surface = WhatsAppSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    auto product = WhatsAppSurfaceProductContractBuilder::build(facts, surface->surfaceID);
    return SurfaceContracts<Product>{.product = std::move(product), .suggestionSurface = std::move(*surface)};
}

std::optional<Steps::Facts> Steps::facts(const Candidate& candidate, const std::optional<AXUIElement>& root,
                                         uint64_t revisionId, const Reader& reader,
                                         const Scope& contextEvidenceOverride) {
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

std::optional<Steps::Facts> Steps::leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader, const Scope& contextEvidenceOverride) {
    const auto candidate = WhatsAppFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    return facts(*candidate, root, revisionId, reader, contextEvidenceOverride);
}

std::optional<WhatsAppNativeMacInjectionTarget> WhatsAppNativeMacSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const LiveAXReader reader;
    const auto candidate = WhatsAppFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    const auto read = Steps::facts(*candidate, root, revisionId, reader, Steps::surfaceRead());
    if (!read) return std::nullopt;
    auto surface = WhatsAppSuggestionSurfaceStateBuilder::build(*read);
    if (!surface) return std::nullopt;
    return WhatsAppNativeMacInjectionTarget{.surface = std::move(*surface), .element = candidate->element};
}

std::optional<WhatsAppNativeMacSurfaceValidationSnapshot> WhatsAppNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    auto read = contractsRead(root, revisionId, reader);
    if (!read) return std::nullopt;
    std::vector<WhatsAppNativeMacContextTextBlockEvidence> contextText;
    if (const auto blocks = read->facts.contextEvidence.provenValue()) {
        for (const auto& block : *blocks) {
            contextText.push_back(WhatsAppNativeMacContextTextBlockEvidence{
                .rawText = block.rawText, .frame = block.frame, .proximityRank = block.proximityRank});
        }
    }
    return WhatsAppNativeMacSurfaceValidationSnapshot{.product = std::move(read->contracts.product),
                                                      .suggestionSurface = std::move(read->contracts.suggestionSurface),
                                                      .contextText = std::move(contextText)};
}

}  // namespace corvaline
