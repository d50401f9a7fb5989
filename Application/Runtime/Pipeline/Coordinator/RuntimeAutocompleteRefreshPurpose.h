#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "Application/Runtime/Pipeline/Engine/StableWritingProjectionRefreshPolicy.h"
#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// Why the coordinator reads an app's focused field again. Equal when the case and its flag are.
struct RuntimeAutocompleteRefreshPurpose {
    struct TextSettlement {
        bool preservesStableWritingProjection = false;
        bool operator==(const TextSettlement&) const = default;
    };
    struct PlacementSettlement {
        bool beginsEpisode = false;
        bool operator==(const PlacementSettlement&) const = default;
    };
    struct GeometrySettlement {
        bool beginsEpisode = false;
        bool operator==(const GeometrySettlement&) const = default;
    };
    struct TextMutation {
        bool operator==(const TextMutation&) const = default;
    };
    struct Acceptance {
        bool operator==(const Acceptance&) const = default;
    };
    struct SurfaceProof {
        bool operator==(const SurfaceProof&) const = default;
    };
    struct FullContextRecovery {
        bool operator==(const FullContextRecovery&) const = default;
    };
    struct Retry {
        bool operator==(const Retry&) const = default;
    };

    CaseVariant<TextSettlement, PlacementSettlement, GeometrySettlement, TextMutation, Acceptance, SurfaceProof,
                FullContextRecovery, Retry>
        value = Retry{};

    static RuntimeAutocompleteRefreshPurpose textSettlement(bool preservesStableWritingProjection);
    static RuntimeAutocompleteRefreshPurpose placementSettlement(bool beginsEpisode);
    static RuntimeAutocompleteRefreshPurpose geometrySettlement(bool beginsEpisode);
    static RuntimeAutocompleteRefreshPurpose textMutation();
    static RuntimeAutocompleteRefreshPurpose acceptance();
    static RuntimeAutocompleteRefreshPurpose surfaceProof();
    static RuntimeAutocompleteRefreshPurpose fullContextRecovery();
    static RuntimeAutocompleteRefreshPurpose retry();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    // A placement or geometry settlement.
    bool isDisplaySettlement() const { return is<PlacementSettlement>() || is<GeometrySettlement>(); }
    // `textMutation`, or a text settlement that keeps the stable writing projection.
    bool preservesStableWritingProjection() const;
    // The purposes that may acquire a field's first surface.
    bool mayAcquireFirstSurface() const { return is<TextMutation>() || is<SurfaceProof>() || is<FullContextRecovery>(); }

    std::string_view diagnosticDescription() const;

    // What a surface-only refresh of this purpose may do with the pipeline's stable writing
    // projection.
    StableWritingProjectionRefreshPolicy stableWritingProjectionRefreshPolicy(
        std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) const;

    bool operator==(const RuntimeAutocompleteRefreshPurpose&) const = default;
};
extern template class CaseVariant<
    RuntimeAutocompleteRefreshPurpose::TextSettlement, RuntimeAutocompleteRefreshPurpose::PlacementSettlement,
    RuntimeAutocompleteRefreshPurpose::GeometrySettlement, RuntimeAutocompleteRefreshPurpose::TextMutation,
    RuntimeAutocompleteRefreshPurpose::Acceptance, RuntimeAutocompleteRefreshPurpose::SurfaceProof,
    RuntimeAutocompleteRefreshPurpose::FullContextRecovery, RuntimeAutocompleteRefreshPurpose::Retry>;

}  // namespace corvaline
