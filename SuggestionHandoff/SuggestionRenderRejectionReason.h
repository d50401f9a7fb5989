#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// Why a render proof resolution refused a render. Raw values are the case names.
enum class SuggestionRenderProofRejection {
    currentSurfaceMissing,
    wrongSurface,
    surfaceCannotRender,
    surfacePlacementMissing,
    expectedDraftMismatch,
    projectedDraftMismatch,
    projectedSurfaceProofMissing,
    currentSurfaceDraftLaggingExpected,
    currentSurfaceDraftDiverged,
    surroundingContextChanged,
    placementChangedRequiresRefit,
};

std::string_view name(SuggestionRenderProofRejection rejection);
std::optional<SuggestionRenderProofRejection> suggestionRenderProofRejection(std::string_view rawValue);

// Why a plan was not shown.
struct SuggestionRenderRejectionReason {
    // The executor's render proof resolution rejected the render.
    struct RenderProof {
        SuggestionRenderProofRejection rejection;
        bool operator==(const RenderProof&) const = default;
    };
    // The first five are the checks of the render preflight, in its order.
    struct SurfaceIDMismatch {
        bool operator==(const SurfaceIDMismatch&) const = default;
    };
    struct RevisionMismatch {
        bool operator==(const RevisionMismatch&) const = default;
    };
    struct ExpectedDraftMismatch {
        bool operator==(const ExpectedDraftMismatch&) const = default;
    };
    struct MissingPlacement {
        bool operator==(const MissingPlacement&) const = default;
    };
    struct CannotInject {
        bool operator==(const CannotInject&) const = default;
    };
    struct RenderRejected {
        bool operator==(const RenderRejected&) const = default;
    };
    struct SurfaceReadMissing {
        bool operator==(const SurfaceReadMissing&) const = default;
    };
    struct RenderProofRejected {
        bool operator==(const RenderProofRejected&) const = default;
    };
    struct OverlayRejected {
        bool operator==(const OverlayRejected&) const = default;
    };
    // The proof reported with a successful render does not fit the plan.
    struct InvalidRenderedSurfaceProof {
        bool operator==(const InvalidRenderedSurfaceProof&) const = default;
    };
    struct SupersededRenderClearedPriorDisplay {
        bool operator==(const SupersededRenderClearedPriorDisplay&) const = default;
    };
    // The display had to be cleared before held input could be replayed.
    struct InputReplayRequiredClear {
        bool operator==(const InputReplayRequiredClear&) const = default;
    };

    CaseVariant<RenderProof, SurfaceIDMismatch, RevisionMismatch, ExpectedDraftMismatch, MissingPlacement,
                CannotInject, RenderRejected, SurfaceReadMissing, RenderProofRejected, OverlayRejected,
                InvalidRenderedSurfaceProof, SupersededRenderClearedPriorDisplay, InputReplayRequiredClear>
        value;

    static SuggestionRenderRejectionReason renderProof(SuggestionRenderProofRejection rejection);
    static SuggestionRenderRejectionReason surfaceIDMismatch();
    static SuggestionRenderRejectionReason revisionMismatch();
    static SuggestionRenderRejectionReason expectedDraftMismatch();
    static SuggestionRenderRejectionReason missingPlacement();
    static SuggestionRenderRejectionReason cannotInject();
    static SuggestionRenderRejectionReason renderRejected();
    static SuggestionRenderRejectionReason surfaceReadMissing();
    static SuggestionRenderRejectionReason renderProofRejected();
    static SuggestionRenderRejectionReason overlayRejected();
    static SuggestionRenderRejectionReason invalidRenderedSurfaceProof();
    static SuggestionRenderRejectionReason supersededRenderClearedPriorDisplay();
    static SuggestionRenderRejectionReason inputReplayRequiredClear();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The case name; for renderProof, "renderProof." and the carried rejection's name.
    std::string rawValue() const;

    bool operator==(const SuggestionRenderRejectionReason&) const = default;
};
extern template class CaseVariant<
    SuggestionRenderRejectionReason::RenderProof, SuggestionRenderRejectionReason::SurfaceIDMismatch,
    SuggestionRenderRejectionReason::RevisionMismatch, SuggestionRenderRejectionReason::ExpectedDraftMismatch,
    SuggestionRenderRejectionReason::MissingPlacement, SuggestionRenderRejectionReason::CannotInject,
    SuggestionRenderRejectionReason::RenderRejected, SuggestionRenderRejectionReason::SurfaceReadMissing,
    SuggestionRenderRejectionReason::RenderProofRejected, SuggestionRenderRejectionReason::OverlayRejected,
    SuggestionRenderRejectionReason::InvalidRenderedSurfaceProof,
    SuggestionRenderRejectionReason::SupersededRenderClearedPriorDisplay,
    SuggestionRenderRejectionReason::InputReplayRequiredClear>;

// The coordinator's checks of a plan against the proof it holds, before the executor is called.
struct SuggestionRenderPreflight {
    struct Rejected {
        SuggestionRenderRejectionReason reason;
        bool operator==(const Rejected&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    CaseVariant<Rejected, Ready> value;

    static SuggestionRenderPreflight rejected(SuggestionRenderRejectionReason reason);
    static SuggestionRenderPreflight ready();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionRenderPreflight&) const = default;
};
extern template class CaseVariant<SuggestionRenderPreflight::Rejected, SuggestionRenderPreflight::Ready>;

}  // namespace corvaline
