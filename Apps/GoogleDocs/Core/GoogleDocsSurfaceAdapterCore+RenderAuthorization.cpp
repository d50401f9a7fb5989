#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Result = GoogleDocsChromeRenderSurfaceAuthorizationResult;

namespace {

struct CaretSurface {
    GoogleDocsLiveCandidateRead live;
    GoogleDocsTextRange caret;
    std::string surfaceID;
};

}  // namespace

// The candidate and the checks both the injection state and the authorization make before
// reading the surface.
static std::optional<CaretSurface> caretSurface(const Core& core, const std::optional<AXUIElement>& root,
                                                const std::optional<std::string>& pageURL,
                                                const SuggestionSurfaceState& currentProof,
                                                const SuggestionSurfaceState& renderedProof,
                                                const GoogleDocsScopedInputBuffer& buffer, const Core::Reader& reader) {
    std::optional<GoogleDocsLiveCandidateRead> live;
    if (buffer.projectedSelectionProof()) {
        live = core.fastLiveCandidateRead(root, pageURL, buffer.expectedDocumentID(), buffer.expectedDocumentTabID(),
                                          buffer.surfaceID(), reader);
    } else if (root) {
        live = core.discoveredLiveCandidateRead(*root, pageURL, reader);
    }
    if (!live || !text::canonicallyEquivalent(currentProof.surfaceID, renderedProof.surfaceID) ||
        !live->candidate.accessibilityProof.hasRequiredEditorAccessibility) {
        return std::nullopt;
    }
    const auto range =
        reader.textRangeAttributeAsRead("AXSelectedTextRange", live->candidate.element, Core::selectionReadTimeout);
    if (!range || range->length != 0 || range->location < 0) return std::nullopt;
    auto surfaceID = core.surfaceID(live->candidate);
    if (!text::canonicallyEquivalent(surfaceID, currentProof.surfaceID)) return std::nullopt;
    return CaretSurface{.live = std::move(*live), .caret = {range->location, 0}, .surfaceID = std::move(surfaceID)};
}

static std::optional<SuggestionSurfaceState> surfaceAt(const Core& core, const CaretSurface& at, uint64_t revisionId,
                                                       const SuggestionSurfaceState& currentProof,
                                                       const SuggestionSurfaceState& renderedProof,
                                                       const GoogleDocsScopedInputBuffer& buffer,
                                                       const Core::Reader& reader) {
    if (projectionReadMode(core.host().truthMode(), buffer) == GoogleDocsProjectionReadMode::projected) {
        return core.projectedInjectionSurfaceState(at.live.candidate, at.caret, at.surfaceID, revisionId, currentProof,
                                                   renderedProof, buffer, reader);
    }
    auto read = core.authoritativeInjectionSurfaceRead(at.live.candidate, at.caret, at.surfaceID, revisionId, reader);
    if (!read) return std::nullopt;
    return std::move(read->surface);
}

std::optional<SuggestionSurfaceState> Core::injectionSurfaceState(const std::optional<AXUIElement>& root,
                                                                  const std::optional<std::string>& pageURL,
                                                                  uint64_t revisionId,
                                                                  const SuggestionSurfaceState& currentProof,
                                                                  const SuggestionSurfaceState& renderedProof,
                                                                  const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                  const Reader& reader) const {
    const auto at = caretSurface(*this, root, pageURL, currentProof, renderedProof, inputBuffer, reader);
    if (!at) return std::nullopt;
    return surfaceAt(*this, *at, revisionId, currentProof, renderedProof, inputBuffer, reader);
}

Result Core::renderSurfaceAuthorizationResult(const std::optional<AXUIElement>& root,
                                              const std::optional<std::string>& pageURL, uint64_t revisionId,
                                              const SuggestionSurfaceState& currentProof,
                                              const SuggestionSurfaceState& renderedProof,
                                              const GoogleDocsScopedInputBuffer& buffer, const Reader& reader) const {
    // The journal's fences are copied as they stand: the mutation fence is the identifier of its
    // last pending mutation, 0 when nothing is pending.
    std::optional<GoogleDocsChromeHostSettlementRenderDeferral> deferral;
    const auto mutationFence = buffer.mutationFence();
    if (mutationFence && *mutationFence != 0 && buffer.hostSettledMutationFence() != mutationFence &&
        buffer.processIdentifier()) {
        deferral = GoogleDocsChromeHostSettlementRenderDeferral{
            .processIdentifier = *buffer.processIdentifier(),
            .mutationFence = *mutationFence,
            .hostSettledMutationFence = buffer.hostSettledMutationFence(),
            .capturedGeneration = buffer.hostTextMutationGenerationAtReadStart(),
            .hostDeliveryGeneration = buffer.hostDeliveryGenerationAtReadStart(),
            .runtimeResolutionGeneration = buffer.runtimeResolutionGenerationAtReadStart()};
    }
    const auto fail = [&] { return deferral ? Result::retryableHostSettlement(*deferral) : Result::definitiveRejected(); };
    if (!buffer.processIdentifier()) return Result::definitiveRejected();
    const int32_t process = *buffer.processIdentifier();

    const HostTextMutationCaptureFence::Snapshot atReadStart{
        .capturedGeneration = buffer.hostTextMutationGenerationAtReadStart(),
        .hostDeliveryGeneration = buffer.hostDeliveryGenerationAtReadStart(),
        .runtimeResolutionGeneration = buffer.runtimeResolutionGenerationAtReadStart()};
    const auto captured = atReadStart.capturedGeneration;
    const auto journaled = buffer.journaledHostTextMutationGeneration();
    const bool settled = (captured && journaled && atReadStart.hostDeliveryGeneration == captured &&
                          atReadStart.runtimeResolutionGeneration == captured && journaled == captured) ||
                         (!captured && !atReadStart.hostDeliveryGeneration && !atReadStart.runtimeResolutionGeneration &&
                          !journaled);
    if (!settled) return fail();
    if (!(HostTextMutationCaptureFence::snapshot(process) == atReadStart)) return fail();
    const auto physical = HostPhysicalInputCaptureFence::snapshot(process);
    if (!physical.isSettled()) return fail();

    const auto at = caretSurface(*this, root, pageURL, currentProof, renderedProof, buffer, reader);
    if (!at) return fail();
    auto surface = surfaceAt(*this, *at, revisionId, currentProof, renderedProof, buffer, reader);
    if (!surface) return fail();

    // Physical input outside, text mutation inside: the order the executor's show takes them in.
    auto authorization = HostPhysicalInputCaptureFence::withStableSnapshot(physical, process, [&] {
        return HostTextMutationCaptureFence::withStableSnapshot(atReadStart, process, [&] {
            return GoogleDocsChromeRenderSurfaceAuthorization{.surface = *surface,
                                                              .processIdentifier = process,
                                                              .textMutationSnapshot = atReadStart,
                                                              .physicalInputSnapshot = physical};
        });
    });
    if (!authorization || !*authorization) return fail();
    return Result::authorized(std::move(**authorization));
}

}  // namespace corvaline
