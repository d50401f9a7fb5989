#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookNativeMacSurfaceAdapter.h"

#include "SurfaceAdapters/Common/Candidates/SurfaceIdentityHash.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvaline {

namespace {

int64_t frameCoordinate(double value) {
    if (!std::isfinite(value)) return 0;
    const double rounded = std::round(value);
    // 2^63 is the first double past the range; -2^63 is its lower end, exactly.
    constexpr double upperBound = 9223372036854775808.0;
    if (rounded >= upperBound) return std::numeric_limits<int64_t>::max();
    if (rounded <= -upperBound) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

}  // namespace

std::string OutlookSurfaceIdentity::frameComponent(const std::optional<SuggestionRect>& frame) {
    if (!frame) return "";
    return std::to_string(frameCoordinate(frame->x)) + "," + std::to_string(frameCoordinate(frame->y)) + "," +
           std::to_string(frameCoordinate(frame->width));
}

std::string OutlookSurfaceIdentity::surfaceID(std::string_view role, std::string_view domIdentifier,
                                              std::string_view windowTitle,
                                              const std::optional<SuggestionRect>& windowFrame,
                                              const SuggestionRect& composeFrame) {
    std::string joined;
    for (const auto field : {role, domIdentifier, windowTitle}) {
        joined.append(field);
        joined.push_back('\x1F');
    }
    joined.append(frameComponent(windowFrame));
    joined.push_back('\x1F');
    joined.append(frameComponent(composeFrame));
    return "outlook:" + SurfaceIdentityHash::stableHash(joined);
}

std::string OutlookContextContinuityIdentity::identity(const OutlookSubjectFieldEvidence& subject,
                                                      OutlookComposerOwnershipProof ownership,
                                                      const std::vector<ContextTextBlock>& blocks) {
    std::string joined(name(ownership));
    joined.push_back('\x1F');
    joined.append(subject.text);
    joined.push_back('\x1F');
    for (size_t index = 0; index < blocks.size(); ++index) {
        if (index > 0) joined.push_back('\x1E');
        joined.append(blocks[index].text);
    }
    return "outlook-compose:" + SurfaceIdentityHash::stableHash(joined);
}

std::optional<SuggestionSurfaceState> OutlookSuggestionSurfaceStateBuilder::build(const OutlookComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    if (!facts.draftBoundaryProof || facts.selectedRange.length != 0) return std::nullopt;
    if (facts.selectedRange.location != static_cast<int64_t>(text::utf16Length(facts.userDraft))) return std::nullopt;
    return SuggestionSurfaceState{.surfaceID = std::move(*surfaceID),
                                  .revisionId = facts.revisionId,
                                  .surroundingContextObservationRevision = std::nullopt,
                                  .draft = facts.userDraft,
                                  .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

std::optional<std::string> OutlookNativeMacSurfaceAdapter::draftBeforeCaret(std::string_view value, int64_t location) {
    if (location < 0) return std::nullopt;
    const auto offset = text::utf8OffsetFromUTF16(value, static_cast<size_t>(location));
    if (!offset) return std::nullopt;
    const auto boundaries = text::graphemeBoundaries(value);
    if (!std::binary_search(boundaries.begin(), boundaries.end(), *offset)) return std::nullopt;
    return std::string(value.substr(0, *offset));
}

OutlookComposeProductEvidence OutlookNativeMacSurfaceAdapter::productEvidence(OutlookSubjectFieldEvidence subject,
                                                                              OutlookComposerOwnershipProof ownership,
                                                                              const std::vector<ContextTextBlock>& blocks) {
    const SurfaceContextReadProof proof{.continuityProof = SurfaceContextContinuityProof{
                                            .opaqueIdentity = OutlookContextContinuityIdentity::identity(subject, ownership, blocks)}};
    auto prior = blocks.empty() ? SurfaceContextEvidence<std::vector<ContextTextBlock>>::provenEmpty(proof)
                                : SurfaceContextEvidence<std::vector<ContextTextBlock>>::proven(blocks, proof);
    return OutlookComposeProductEvidence{.subjectFieldEvidence = std::move(subject),
                                         .composerOwnershipProof = ownership,
                                         .priorMessageContextEvidence = std::move(prior)};
}

std::optional<SurfaceContracts<OutlookSurfaceProductContract>> OutlookNativeMacSurfaceAdapter::contracts(
    const OutlookComposeFacts& facts) {
    if (!facts.productEvidence) return std::nullopt;
    auto surface = OutlookSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    const auto& evidence = *facts.productEvidence;
    OutlookSurfaceProductContract product{.surfaceID = surface->surfaceID,
                                          .revisionId = facts.revisionId,
                                          .subjectFieldEvidence = evidence.subjectFieldEvidence,
                                          .composerOwnershipProof = evidence.composerOwnershipProof,
                                          .userDraft = facts.userDraft,
                                          .priorMessageContextEvidence = evidence.priorMessageContextEvidence};
    return SurfaceContracts<OutlookSurfaceProductContract>{.product = std::move(product),
                                                           .suggestionSurface = std::move(*surface)};
}

}  // namespace corvaline
