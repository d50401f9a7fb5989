#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"

#include <array>

namespace corvaline {

namespace {

constexpr std::array allProofRejections{
    SuggestionRenderProofRejection::currentSurfaceMissing,
    SuggestionRenderProofRejection::wrongSurface,
    SuggestionRenderProofRejection::surfaceCannotRender,
    SuggestionRenderProofRejection::surfacePlacementMissing,
    SuggestionRenderProofRejection::expectedDraftMismatch,
    SuggestionRenderProofRejection::projectedDraftMismatch,
    SuggestionRenderProofRejection::projectedSurfaceProofMissing,
    SuggestionRenderProofRejection::currentSurfaceDraftLaggingExpected,
    SuggestionRenderProofRejection::currentSurfaceDraftDiverged,
    SuggestionRenderProofRejection::surroundingContextChanged,
    SuggestionRenderProofRejection::placementChangedRequiresRefit,
};

struct ReasonName {
    std::string_view operator()(const SuggestionRenderRejectionReason::RenderProof&) const { return "renderProof"; }
    std::string_view operator()(const SuggestionRenderRejectionReason::SurfaceIDMismatch&) const {
        return "surfaceIDMismatch";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::RevisionMismatch&) const {
        return "revisionMismatch";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::ExpectedDraftMismatch&) const {
        return "expectedDraftMismatch";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::MissingPlacement&) const {
        return "missingPlacement";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::CannotInject&) const { return "cannotInject"; }
    std::string_view operator()(const SuggestionRenderRejectionReason::RenderRejected&) const {
        return "renderRejected";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::SurfaceReadMissing&) const {
        return "surfaceReadMissing";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::RenderProofRejected&) const {
        return "renderProofRejected";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::OverlayRejected&) const {
        return "overlayRejected";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::InvalidRenderedSurfaceProof&) const {
        return "invalidRenderedSurfaceProof";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::SupersededRenderClearedPriorDisplay&) const {
        return "supersededRenderClearedPriorDisplay";
    }
    std::string_view operator()(const SuggestionRenderRejectionReason::InputReplayRequiredClear&) const {
        return "inputReplayRequiredClear";
    }
};

}  // namespace

std::string_view name(SuggestionRenderProofRejection rejection) {
    switch (rejection) {
        case SuggestionRenderProofRejection::currentSurfaceMissing:
            return "currentSurfaceMissing";
        case SuggestionRenderProofRejection::wrongSurface:
            return "wrongSurface";
        case SuggestionRenderProofRejection::surfaceCannotRender:
            return "surfaceCannotRender";
        case SuggestionRenderProofRejection::surfacePlacementMissing:
            return "surfacePlacementMissing";
        case SuggestionRenderProofRejection::expectedDraftMismatch:
            return "expectedDraftMismatch";
        case SuggestionRenderProofRejection::projectedDraftMismatch:
            return "projectedDraftMismatch";
        case SuggestionRenderProofRejection::projectedSurfaceProofMissing:
            return "projectedSurfaceProofMissing";
        case SuggestionRenderProofRejection::currentSurfaceDraftLaggingExpected:
            return "currentSurfaceDraftLaggingExpected";
        case SuggestionRenderProofRejection::currentSurfaceDraftDiverged:
            return "currentSurfaceDraftDiverged";
        case SuggestionRenderProofRejection::surroundingContextChanged:
            return "surroundingContextChanged";
        case SuggestionRenderProofRejection::placementChangedRequiresRefit:
            return "placementChangedRequiresRefit";
    }
    return "currentSurfaceMissing";
}

std::optional<SuggestionRenderProofRejection> suggestionRenderProofRejection(std::string_view rawValue) {
    for (auto rejection : allProofRejections) {
        if (rawValue == name(rejection)) {
            return rejection;
        }
    }
    return std::nullopt;
}

SuggestionRenderRejectionReason SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection rejection) {
    return {RenderProof{rejection}};
}
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::surfaceIDMismatch() { return {SurfaceIDMismatch{}}; }
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::revisionMismatch() { return {RevisionMismatch{}}; }
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::expectedDraftMismatch() {
    return {ExpectedDraftMismatch{}};
}
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::missingPlacement() { return {MissingPlacement{}}; }
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::cannotInject() { return {CannotInject{}}; }
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::renderRejected() { return {RenderRejected{}}; }
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::surfaceReadMissing() {
    return {SurfaceReadMissing{}};
}
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::renderProofRejected() {
    return {RenderProofRejected{}};
}
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::overlayRejected() { return {OverlayRejected{}}; }
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::invalidRenderedSurfaceProof() {
    return {InvalidRenderedSurfaceProof{}};
}
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::supersededRenderClearedPriorDisplay() {
    return {SupersededRenderClearedPriorDisplay{}};
}
SuggestionRenderRejectionReason SuggestionRenderRejectionReason::inputReplayRequiredClear() {
    return {InputReplayRequiredClear{}};
}

std::string SuggestionRenderRejectionReason::rawValue() const {
    std::string raw(std::visit(ReasonName{}, value));
    if (const auto* proof = as<RenderProof>()) {
        raw += '.';
        raw += name(proof->rejection);
    }
    return raw;
}

SuggestionRenderPreflight SuggestionRenderPreflight::rejected(SuggestionRenderRejectionReason reason) {
    return {Rejected{std::move(reason)}};
}

SuggestionRenderPreflight SuggestionRenderPreflight::ready() {
    return {Ready{}};
}

template class CaseVariant<
    SuggestionRenderRejectionReason::RenderProof, SuggestionRenderRejectionReason::SurfaceIDMismatch,
    SuggestionRenderRejectionReason::RevisionMismatch, SuggestionRenderRejectionReason::ExpectedDraftMismatch,
    SuggestionRenderRejectionReason::MissingPlacement, SuggestionRenderRejectionReason::CannotInject,
    SuggestionRenderRejectionReason::RenderRejected, SuggestionRenderRejectionReason::SurfaceReadMissing,
    SuggestionRenderRejectionReason::RenderProofRejected, SuggestionRenderRejectionReason::OverlayRejected,
    SuggestionRenderRejectionReason::InvalidRenderedSurfaceProof,
    SuggestionRenderRejectionReason::SupersededRenderClearedPriorDisplay,
    SuggestionRenderRejectionReason::InputReplayRequiredClear>;
template class CaseVariant<SuggestionRenderPreflight::Rejected, SuggestionRenderPreflight::Ready>;

}  // namespace corvaline
