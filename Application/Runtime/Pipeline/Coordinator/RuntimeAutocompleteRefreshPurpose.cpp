#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"

namespace corvaline {

bool RuntimeAutocompleteRefreshPurpose::preservesStableWritingProjection() const {
    if (is<TextMutation>()) return true;
    const TextSettlement* settlement = as<TextSettlement>();
    return settlement && settlement->preservesStableWritingProjection;
}

std::string_view RuntimeAutocompleteRefreshPurpose::diagnosticDescription() const {
    if (is<TextSettlement>()) return "textSettlement";
    if (const PlacementSettlement* placement = as<PlacementSettlement>()) {
        return placement->beginsEpisode ? "placementSettlementStart" : "placementSettlementContinuation";
    }
    if (const GeometrySettlement* geometry = as<GeometrySettlement>()) {
        return geometry->beginsEpisode ? "geometrySettlementStart" : "geometrySettlementContinuation";
    }
    if (is<TextMutation>()) return "textMutation";
    if (is<Acceptance>()) return "acceptance";
    if (is<SurfaceProof>()) return "surfaceProof";
    if (is<FullContextRecovery>()) return "fullContextRecovery";
    return "retry";
}

StableWritingProjectionRefreshPolicy RuntimeAutocompleteRefreshPurpose::stableWritingProjectionRefreshPolicy(
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) const {
    using Policy = StableWritingProjectionRefreshPolicy;
    // A re-proof for any reason but a viewport change may follow a focus or text change the
    // projection never saw.
    const bool viewportOrNone = !surfaceProofReason || *surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged;
    if (preservesStableWritingProjection()) return viewportOrNone ? Policy::useIfProven : Policy::invalidate;
    if (isDisplaySettlement()) return viewportOrNone ? Policy::suspendIfFrameBacked : Policy::invalidate;
    if (is<SurfaceProof>() && surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged) {
        return Policy::suspendIfFrameBacked;
    }
    return Policy::invalidate;
}

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::textSettlement(
    bool preservesStableWritingProjection) {
    return {TextSettlement{preservesStableWritingProjection}};
}

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::placementSettlement(bool beginsEpisode) {
    return {PlacementSettlement{beginsEpisode}};
}

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::geometrySettlement(bool beginsEpisode) {
    return {GeometrySettlement{beginsEpisode}};
}

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::textMutation() { return {TextMutation{}}; }

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::acceptance() { return {Acceptance{}}; }

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::surfaceProof() { return {SurfaceProof{}}; }

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::fullContextRecovery() {
    return {FullContextRecovery{}};
}

RuntimeAutocompleteRefreshPurpose RuntimeAutocompleteRefreshPurpose::retry() { return {Retry{}}; }

template class CaseVariant<
    RuntimeAutocompleteRefreshPurpose::TextSettlement, RuntimeAutocompleteRefreshPurpose::PlacementSettlement,
    RuntimeAutocompleteRefreshPurpose::GeometrySettlement, RuntimeAutocompleteRefreshPurpose::TextMutation,
    RuntimeAutocompleteRefreshPurpose::Acceptance, RuntimeAutocompleteRefreshPurpose::SurfaceProof,
    RuntimeAutocompleteRefreshPurpose::FullContextRecovery, RuntimeAutocompleteRefreshPurpose::Retry>;

}  // namespace corvaline
