#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Modifier keys held during a keystroke, as bit flags. Any raw value is
// accepted, including bits that name no key.
struct SuggestionKeystrokeModifiers {
    uint32_t rawValue = 0;

    static const SuggestionKeystrokeModifiers shift;
    static const SuggestionKeystrokeModifiers control;
    static const SuggestionKeystrokeModifiers option;
    static const SuggestionKeystrokeModifiers command;
    static const SuggestionKeystrokeModifiers capsLock;
    static const SuggestionKeystrokeModifiers numericPad;

    // The union of the listed members.
    static constexpr SuggestionKeystrokeModifiers of(std::initializer_list<SuggestionKeystrokeModifiers> members) {
        uint32_t raw = 0;
        for (auto member : members) {
            raw |= member.rawValue;
        }
        return {raw};
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(SuggestionKeystrokeModifiers member) const {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    constexpr SuggestionKeystrokeModifiers unionWith(SuggestionKeystrokeModifiers other) const {
        return {rawValue | other.rawValue};
    }
    constexpr SuggestionKeystrokeModifiers intersection(SuggestionKeystrokeModifiers other) const {
        return {rawValue & other.rawValue};
    }
    constexpr SuggestionKeystrokeModifiers symmetricDifference(SuggestionKeystrokeModifiers other) const {
        return {rawValue ^ other.rawValue};
    }
    constexpr SuggestionKeystrokeModifiers subtracting(SuggestionKeystrokeModifiers other) const {
        return {rawValue & ~other.rawValue};
    }
    constexpr bool isSubset(SuggestionKeystrokeModifiers other) const { return (rawValue & ~other.rawValue) == 0; }
    constexpr bool isDisjoint(SuggestionKeystrokeModifiers other) const { return (rawValue & other.rawValue) == 0; }

    struct InsertResult;
    InsertResult insert(SuggestionKeystrokeModifiers member);
    // The bits of the member that were present and are now removed; absent when none was.
    std::optional<SuggestionKeystrokeModifiers> remove(SuggestionKeystrokeModifiers member);

    constexpr bool operator==(const SuggestionKeystrokeModifiers&) const = default;
};

struct SuggestionKeystrokeModifiers::InsertResult {
    bool inserted;  // false when every bit of the member was already present
    SuggestionKeystrokeModifiers memberAfterInsert;
    bool operator==(const InsertResult&) const = default;
};

inline constexpr SuggestionKeystrokeModifiers SuggestionKeystrokeModifiers::shift{1};
inline constexpr SuggestionKeystrokeModifiers SuggestionKeystrokeModifiers::control{2};
inline constexpr SuggestionKeystrokeModifiers SuggestionKeystrokeModifiers::option{4};
inline constexpr SuggestionKeystrokeModifiers SuggestionKeystrokeModifiers::command{8};
inline constexpr SuggestionKeystrokeModifiers SuggestionKeystrokeModifiers::capsLock{16};
inline constexpr SuggestionKeystrokeModifiers SuggestionKeystrokeModifiers::numericPad{32};

// How a keystroke's projection treats the visible suggestion.
enum class SuggestionKeystrokeProjectionDisplayReadiness {
    preserveCurrent,        // the projection keeps a placement; the display may follow the typing
    suspendUntilLiveProof,  // no placement; the display waits for a live proof
};

// What a keystroke that could not be projected does to the last surface proof.
enum class SuggestionKeystrokeUnsupportedProjectionBehavior {
    preserveSurface,    // it stays valid
    invalidateSurface,  // it is no longer trusted
};

std::string_view name(SuggestionKeystrokeProjectionDisplayReadiness readiness);
std::string_view name(SuggestionKeystrokeUnsupportedProjectionBehavior behavior);

// Everything that happens to a suggestion or its field, fed back into the engine.
// Equality: case by case; identifiers with ordinary string equality, typed and
// accepted text byte for byte; plans and proofs with their own equality.
struct SuggestionInteraction {
    // The screen shows renderedDisplayPlan, proved against renderedSurfaceProof
    // (the current surface, or the projection for a lagging field).
    struct DisplayRendered {
        uint64_t displayID;
        std::string surfaceID;
        uint64_t revisionId;
        SuggestionDisplayPlan renderedDisplayPlan;
        SuggestionSurfaceState renderedSurfaceProof;
        bool operator==(const DisplayRendered& other) const;
    };
    struct DisplayRenderRejected {
        uint64_t displayID;
        std::string surfaceID;
        uint64_t revisionId;
        SuggestionRenderRejectionReason reason;
        bool operator==(const DisplayRenderRejected& other) const;
    };
    // The field still matches the plan's draft but its placement moved so the plan no longer fits.
    struct DisplayPlacementChanged {
        uint64_t displayID;
        std::string surfaceID;
        uint64_t revisionId;
        SuggestionSurfaceState currentSurfaceProof;
        bool operator==(const DisplayPlacementChanged& other) const;
    };
    // The first acceptedUnitCount units of the plan, acceptedText, were typed into the field.
    struct AcceptedRenderedPrefix {
        uint64_t displayID;
        std::string surfaceID;
        uint64_t revisionId;
        int64_t acceptedUnitCount;
        std::string acceptedText;
        bool operator==(const AcceptedRenderedPrefix& other) const;
    };
    struct SurfaceTextChanged {
        SuggestionSurfaceState before;
        SuggestionSurfaceState after;
        bool operator==(const SurfaceTextChanged&) const = default;
    };
    struct Dismiss {
        std::string surfaceID;
        uint64_t revisionId;
        bool operator==(const Dismiss& other) const;
    };
    struct Keystroke {
        std::string surfaceID;
        uint64_t fromRevisionId;
        uint64_t toRevisionId;
        std::optional<std::string> insertedText;  // absent when the key inserts nothing
        int64_t deletedCount;                     // characters deleted before the caret
        std::optional<uint64_t> capturedUptimeNanoseconds;
        SuggestionKeystrokeModifiers modifiers;
        std::optional<SuggestionSurfaceState> projectedSurfaceProof;  // absent when it could not be projected
        SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness;
        SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior;
        bool operator==(const Keystroke& other) const;
    };

    CaseVariant<DisplayRendered, DisplayRenderRejected, DisplayPlacementChanged, AcceptedRenderedPrefix,
                SurfaceTextChanged, Dismiss, Keystroke>
        value;

    static SuggestionInteraction displayRendered(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                                 SuggestionDisplayPlan renderedDisplayPlan,
                                                 SuggestionSurfaceState renderedSurfaceProof);
    static SuggestionInteraction displayRenderRejected(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                                       SuggestionRenderRejectionReason reason);
    static SuggestionInteraction displayPlacementChanged(uint64_t displayID, std::string surfaceID,
                                                         uint64_t revisionId,
                                                         SuggestionSurfaceState currentSurfaceProof);
    static SuggestionInteraction acceptedRenderedPrefix(uint64_t displayID, std::string surfaceID,
                                                        uint64_t revisionId, int64_t acceptedUnitCount,
                                                        std::string acceptedText);
    static SuggestionInteraction surfaceTextChanged(SuggestionSurfaceState before, SuggestionSurfaceState after);
    static SuggestionInteraction dismiss(std::string surfaceID, uint64_t revisionId);
    static SuggestionInteraction keystroke(Keystroke keystroke);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionInteraction&) const = default;
};
extern template class CaseVariant<
    SuggestionInteraction::DisplayRendered, SuggestionInteraction::DisplayRenderRejected,
    SuggestionInteraction::DisplayPlacementChanged, SuggestionInteraction::AcceptedRenderedPrefix,
    SuggestionInteraction::SurfaceTextChanged, SuggestionInteraction::Dismiss,
    SuggestionInteraction::Keystroke>;

}  // namespace corvaline
