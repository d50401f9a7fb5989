#include "Application/Runtime/Pipeline/Coordinator/AcceptedSurfaceReadPlan.h"

namespace corvaline {

std::string_view name(SurfaceReadPlanDiagnosticKind kind) {
    switch (kind) {
        case SurfaceReadPlanDiagnosticKind::surfaceDecision: return "surfaceDecision";
        case SurfaceReadPlanDiagnosticKind::geometryDecision: return "geometryDecision";
        case SurfaceReadPlanDiagnosticKind::surfaceProofPlacement: return "surfaceProofPlacement";
        case SurfaceReadPlanDiagnosticKind::surfaceProofGeometry: return "surfaceProofGeometry";
    }
    return "surfaceDecision";
}

std::string_view AcceptedSurfaceReadPlan::caseName() const {
    if (is<ApplyAndRetry>()) return "applyAndRetry";
    if (is<Retry>()) return "retry";
    if (is<HoldCurrent>()) return "holdCurrent";
    if (is<Unavailable>()) return "unavailable";
    return "apply";
}

AcceptedSurfaceReadPlan AcceptedSurfaceReadPlan::applyAndRetry(AutocompleteSurfaceRefreshCommand decision,
                                                               std::string retryReason,
                                                               RuntimeAutocompleteRefreshPurpose retryPurpose,
                                                               SurfaceReadPlanDiagnostic diagnostic) {
    return {ApplyAndRetry{decision, std::move(retryReason), std::move(retryPurpose), std::move(diagnostic)}};
}

AcceptedSurfaceReadPlan AcceptedSurfaceReadPlan::retry(AutocompleteSurfaceRefreshCommand decision,
                                                       std::string retryReason,
                                                       RuntimeAutocompleteRefreshPurpose retryPurpose,
                                                       SurfaceReadPlanDiagnostic diagnostic) {
    return {Retry{decision, std::move(retryReason), std::move(retryPurpose), std::move(diagnostic)}};
}

AcceptedSurfaceReadPlan AcceptedSurfaceReadPlan::holdCurrent(AutocompleteSurfaceRefreshCommand decision,
                                                             SurfaceReadPlanDiagnostic diagnostic) {
    return {HoldCurrent{decision, std::move(diagnostic)}};
}

AcceptedSurfaceReadPlan AcceptedSurfaceReadPlan::unavailable(AutocompleteSurfaceRefreshCommand decision,
                                                             SurfaceReadPlanDiagnostic diagnostic) {
    return {Unavailable{decision, std::move(diagnostic)}};
}

AcceptedSurfaceReadPlan AcceptedSurfaceReadPlan::apply() { return {Apply{}}; }

template class CaseVariant<
    AcceptedSurfaceReadPlan::ApplyAndRetry, AcceptedSurfaceReadPlan::Retry,
    AcceptedSurfaceReadPlan::HoldCurrent, AcceptedSurfaceReadPlan::Unavailable,
    AcceptedSurfaceReadPlan::Apply>;

}  // namespace corvaline
