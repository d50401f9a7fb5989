#pragma once

// What the coordinator makes of a surface state it read, once the pipeline answered its three
// questions: is the text acceptable after typing, is the caret placement ready, is the geometry
// stable.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The texts and retry purpose of one decision stage.
struct AcceptedSurfaceReadDecisionStage {
    // Handed to the pipeline's decision.
    std::string reason;
    // Of the refresh scheduled when the stage answers `retry`.
    std::string retryReason;
    RuntimeAutocompleteRefreshPurpose retryPurpose;
    std::string diagnosticEvent;

    bool operator==(const AcceptedSurfaceReadDecisionStage&) const = default;
};

struct AcceptedSurfaceReadDecisionContext {
    // The surface the pipeline may clear.
    std::optional<std::string> clearSurfaceID;
    AcceptedSurfaceReadDecisionStage textMutation;
    AcceptedSurfaceReadDecisionStage placement;
    // The surface proof before this read.
    std::optional<SuggestionSurfaceState> previousSurface;
    AcceptedSurfaceReadDecisionStage geometry;
    std::optional<std::string> diagnosticReason;

    bool operator==(const AcceptedSurfaceReadDecisionContext&) const = default;
};

enum class SurfaceReadPlanDiagnosticKind {
    surfaceDecision,
    geometryDecision,
    surfaceProofPlacement,
    surfaceProofGeometry,
};

std::string_view name(SurfaceReadPlanDiagnosticKind kind);

struct SurfaceReadPlanDiagnostic {
    SurfaceReadPlanDiagnosticKind kind = SurfaceReadPlanDiagnosticKind::surfaceDecision;
    std::string event;
    // The surface the plan is about.
    SuggestionSurfaceState surface;
    std::optional<SuggestionSurfaceState> previousSurface;
    std::optional<std::string> reason;

    bool operator==(const SurfaceReadPlanDiagnostic&) const = default;
};

struct AcceptedSurfaceReadPlan {
    // Apply the surface, then read again.
    struct ApplyAndRetry {
        AutocompleteSurfaceRefreshCommand decision;
        std::string retryReason;
        RuntimeAutocompleteRefreshPurpose retryPurpose;
        SurfaceReadPlanDiagnostic diagnostic;
        bool operator==(const ApplyAndRetry&) const = default;
    };
    // Do not apply; read again.
    struct Retry {
        AutocompleteSurfaceRefreshCommand decision;
        std::string retryReason;
        RuntimeAutocompleteRefreshPurpose retryPurpose;
        SurfaceReadPlanDiagnostic diagnostic;
        bool operator==(const Retry&) const = default;
    };
    // Keep what is shown.
    struct HoldCurrent {
        AutocompleteSurfaceRefreshCommand decision;
        SurfaceReadPlanDiagnostic diagnostic;
        bool operator==(const HoldCurrent&) const = default;
    };
    // The surface cannot serve as a proof.
    struct Unavailable {
        AutocompleteSurfaceRefreshCommand decision;
        SurfaceReadPlanDiagnostic diagnostic;
        bool operator==(const Unavailable&) const = default;
    };
    struct Apply {
        bool operator==(const Apply&) const = default;
    };

    CaseVariant<ApplyAndRetry, Retry, HoldCurrent, Unavailable, Apply> value;

    static AcceptedSurfaceReadPlan applyAndRetry(AutocompleteSurfaceRefreshCommand decision, std::string retryReason,
                                                 RuntimeAutocompleteRefreshPurpose retryPurpose,
                                                 SurfaceReadPlanDiagnostic diagnostic);
    static AcceptedSurfaceReadPlan retry(AutocompleteSurfaceRefreshCommand decision, std::string retryReason,
                                         RuntimeAutocompleteRefreshPurpose retryPurpose, SurfaceReadPlanDiagnostic diagnostic);
    static AcceptedSurfaceReadPlan holdCurrent(AutocompleteSurfaceRefreshCommand decision, SurfaceReadPlanDiagnostic diagnostic);
    static AcceptedSurfaceReadPlan unavailable(AutocompleteSurfaceRefreshCommand decision, SurfaceReadPlanDiagnostic diagnostic);
    static AcceptedSurfaceReadPlan apply();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    // The case name.
    std::string_view caseName() const;

    bool operator==(const AcceptedSurfaceReadPlan&) const = default;
};
extern template class CaseVariant<
    AcceptedSurfaceReadPlan::ApplyAndRetry, AcceptedSurfaceReadPlan::Retry,
    AcceptedSurfaceReadPlan::HoldCurrent, AcceptedSurfaceReadPlan::Unavailable,
    AcceptedSurfaceReadPlan::Apply>;

}  // namespace corvaline
