#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/SharedText.h"

namespace corvaline {

// Where a surface proof comes from. Its raw value is the case name.
enum class SuggestionSurfaceProofKind {
    live,       // read from the app
    projected,  // predicted from an earlier proof and the input since
};

std::string_view name(SuggestionSurfaceProofKind kind);
// The kind whose raw value is exactly `rawValue`; absent for any other string.
std::optional<SuggestionSurfaceProofKind> suggestionSurfaceProofKind(std::string_view rawValue);

// A rectangle in screen points.
struct SuggestionRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The same rectangle with a non-negative size.
    SuggestionRect standardized() const;
    double minX() const { return standardized().x; }
    double minY() const { return standardized().y; }
    double maxX() const;

    bool operator==(const SuggestionRect&) const = default;
};

// Where ghost text goes. Built field by field with no validation; equality is
// exact (the tolerant comparisons live in SuggestionPlacementCompatibility).
struct SuggestionPlacement {
    SuggestionRect composeFrame;
    SuggestionRect caretRect;
    // Width left on the caret's line between the caret and the right edge of the text area.
    double remainingInlineWidth = 0;
    std::optional<double> lineHeight;
    std::optional<std::string> fontName;
    std::optional<double> fontSize;

    // Font names compare as ordinary strings, every number exactly.
    bool operator==(const SuggestionPlacement& other) const;
};

// Whether a placement could be proved for a field.
struct SuggestionPlacementReadiness {
    struct Ready {
        SuggestionPlacement placement;
        bool operator==(const Ready&) const = default;
    };
    // No placement now; a later read may find one.
    struct RetryableUnavailable {
        bool operator==(const RetryableUnavailable&) const = default;
    };
    // This field cannot carry a placement.
    struct DefinitiveUnavailable {
        bool operator==(const DefinitiveUnavailable&) const = default;
    };
    CaseVariant<Ready, RetryableUnavailable, DefinitiveUnavailable> value;

    static SuggestionPlacementReadiness ready(SuggestionPlacement placement);
    static SuggestionPlacementReadiness retryableUnavailable();
    static SuggestionPlacementReadiness definitiveUnavailable();
    // A present placement is ready with it, an absent one retryable; never definitive.
    static SuggestionPlacementReadiness forPlacement(std::optional<SuggestionPlacement> placement);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The placement when ready, otherwise absent.
    std::optional<SuggestionPlacement> placement() const;
    // "ready", "retryableUnavailable" or "definitiveUnavailable".
    std::string_view diagnosticDescription() const;

    bool operator==(const SuggestionPlacementReadiness&) const = default;
};
extern template class CaseVariant<
    SuggestionPlacementReadiness::Ready, SuggestionPlacementReadiness::RetryableUnavailable,
    SuggestionPlacementReadiness::DefinitiveUnavailable>;

// Everything known about one text field of a supported app at one moment.
struct SuggestionSurfaceState {
    // Stable identifier of the field (product prefix, colon, hash).
    std::string surfaceID;
    // Revision of the read or projection that produced this proof.
    uint64_t revisionId = 0;
    // Revision of the observation of the field's surroundings, when the product tracks one.
    std::optional<uint64_t> surroundingContextObservationRevision;
    // Shared, not copied, as the proof travels.
    SharedText draft;
    SuggestionPlacementReadiness placementReadiness{SuggestionPlacementReadiness::RetryableUnavailable{}};
    // Text can be typed into this field; a proof without it can neither render nor accept.
    bool canInject = false;
    SuggestionSurfaceProofKind proofKind = SuggestionSurfaceProofKind::live;
    // On a projected proof: the last live draft the projected draft extends.
    std::optional<SharedText> projectionBaseDraft;

    // The placement when the readiness is ready, otherwise absent.
    std::optional<SuggestionPlacement> placement() const;
    const SuggestionPlacement* readyPlacement() const;

    // The surface identifier compares as an ordinary string; the drafts compare as bytes.
    bool operator==(const SuggestionSurfaceState& other) const;
};

}  // namespace corvaline
