#include "Application/Runtime/Pipeline/AcceptedSurfaceReadPlan.h"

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

}  // namespace corvaline
