#include "Apps/Outlook/Extraction/OutlookNativeMacSurfaceAdapter.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"
#include "Apps/Outlook/Extraction/OutlookPlacementExtractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace corvaline {

template class LeaseFreeSurfaceReads<OutlookNativeMacSurfaceReadSteps>;
template class StatelessSurfaceReadEntries<OutlookNativeMacSurfaceReadSteps>;

namespace {

using Steps = OutlookNativeMacSurfaceReadSteps;
using Reader = Steps::Reader;
constexpr float readTimeout = Steps::factsReadTimeout;

int64_t frameCoordinate(double value) {
    if (!std::isfinite(value)) return 0;
    const double rounded = std::round(value);
    // 2^63 is the first double past the range; -2^63 is its lower end, exactly.
    constexpr double upperBound = 9223372036854775808.0;
    if (rounded >= upperBound) return std::numeric_limits<int64_t>::max();
    if (rounded <= -upperBound) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

// The body's text before the caret; at the start nothing is read.
std::optional<std::string> surfacePrefixDraft(const AXUIElement& body, int64_t location, const Reader& reader) {
    if (location == 0) return std::string();
    const auto text = reader.attributedString(ax::Range{0, location}, body, readTimeout);
    if (!text) return std::nullopt;
    return text->string();
}

// The body's value before the caret, which must fall on a character boundary of it.
std::optional<std::string> fullBodyDraft(const AXUIElement& body, int64_t location, const Reader& reader) {
    const auto value = reader.stringAttributeResult("AXValue", body, readTimeout).availableValue();
    if (!value) return std::nullopt;
    return OutlookNativeMacSurfaceAdapter::draftBeforeCaret(*value, location);
}

OutlookComposeProductEvidence productEvidence(OutlookSubjectFieldEvidence subject, OutlookComposerOwnershipProof ownership,
                                              const std::vector<ContextTextBlock>& blocks) {
    const SurfaceContextReadProof proof{.continuityProof = SurfaceContextContinuityProof{
                                            .opaqueIdentity = OutlookContextContinuityIdentity::identity(subject, ownership, blocks)}};
    auto prior = blocks.empty() ? SurfaceContextEvidence<std::vector<ContextTextBlock>>::provenEmpty(proof)
                                : SurfaceContextEvidence<std::vector<ContextTextBlock>>::proven(blocks, proof);
    return OutlookComposeProductEvidence{.subjectFieldEvidence = std::move(subject),
                                         .composerOwnershipProof = ownership,
                                         .priorMessageContextEvidence = std::move(prior)};
}

std::optional<OutlookComposeProductEvidence> makeProductEvidence(const OutlookComposeBodyStructureRead& structure,
                                                                 const AXUIElement& body, const Reader& reader) {
    if (!structure.composerOwnership || !structure.priorMessageBlocks) return std::nullopt;
    auto subject = OutlookSubjectFieldExtractor::evidence(body, reader);
    if (!subject) return std::nullopt;
    return productEvidence(std::move(*subject), *structure.composerOwnership, *structure.priorMessageBlocks);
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
    const auto window = frameComponent(windowFrame);
    const auto compose = frameComponent(composeFrame);
    const auto joined = SurfaceIdentityHash::joined({role, domIdentifier, windowTitle, window, compose});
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
    if (!facts.draftBoundaryProof) return std::nullopt;
    return LiveSurfaceOffer::offered(facts.surfaceID, facts.selectedRange, facts.revisionId, facts.userDraft,
                                     facts.placement);
}

std::optional<std::string> OutlookNativeMacSurfaceAdapter::draftBeforeCaret(std::string_view value, int64_t location) {
    if (location < 0) return std::nullopt;
    const auto offset = text::utf8OffsetFromUTF16(value, static_cast<size_t>(location));
    if (!offset) return std::nullopt;
    const auto boundaries = text::graphemeBoundaries(value);
    if (!std::binary_search(boundaries.begin(), boundaries.end(), *offset)) return std::nullopt;
    return std::string(value.substr(0, *offset));
}

std::optional<SurfaceContracts<Steps::Product>> Steps::contracts(const Facts& facts) {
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

std::optional<Steps::Facts> Steps::leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader, Scope scope) {
    const auto candidate = OutlookFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    return facts(*candidate, revisionId, reader, scope);
}

std::optional<Steps::Facts> Steps::facts(const Candidate& candidate, uint64_t revisionId, const Reader& reader,
                                         Scope scope) {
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
        .surfaceID = OutlookSurfaceIdentity::surfaceID(candidate.role, candidate.domIdentifier, candidate.windowTitle,
                                                       candidate.windowFrame, candidate.frame),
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

std::optional<OutlookNativeMacSurfaceValidationSnapshot> OutlookNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    auto read = surfaceContracts(root, revisionId, reader);
    if (!read) return std::nullopt;
    return OutlookNativeMacSurfaceValidationSnapshot{.product = std::move(read->product),
                                                     .suggestionSurface = std::move(read->suggestionSurface)};
}

}  // namespace corvaline
