#pragma once

// Why a runtime is reset: the kind of event behind it and a short diagnostic reason.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// What kind of focus boundary caused a reset.
struct RuntimeFocusBoundaryKind {
    // The front app changed while the pointer gesture with this identifier was routed.
    struct AppSwitchWithinPointerGesture {
        uint64_t gestureIdentifier = 0;
        bool operator==(const AppSwitchWithinPointerGesture&) const = default;
    };
    // A pointer drag with this identifier crossed a focus boundary.
    struct PointerDrag {
        uint64_t gestureIdentifier = 0;
        bool operator==(const PointerDrag&) const = default;
    };
    // The event source cancelled pointer capture, for this gesture when known.
    struct PointerCaptureCancelled {
        std::optional<uint64_t> gestureIdentifier;
        bool operator==(const PointerCaptureCancelled&) const = default;
    };
    struct AppSwitch {
        bool operator==(const AppSwitch&) const = default;
    };
    // A click moved keyboard focus inside the app.
    struct MouseFocusChanged {
        bool operator==(const MouseFocusChanged&) const = default;
    };

    CaseVariant<AppSwitchWithinPointerGesture, PointerDrag, PointerCaptureCancelled, AppSwitch, MouseFocusChanged> value;

    static RuntimeFocusBoundaryKind appSwitchWithinPointerGesture(uint64_t gestureIdentifier);
    static RuntimeFocusBoundaryKind pointerDrag(uint64_t gestureIdentifier);
    static RuntimeFocusBoundaryKind pointerCaptureCancelled(std::optional<uint64_t> gestureIdentifier);
    static RuntimeFocusBoundaryKind appSwitch();
    static RuntimeFocusBoundaryKind mouseFocusChanged();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const RuntimeFocusBoundaryKind&) const = default;
};
extern template class CaseVariant<
    RuntimeFocusBoundaryKind::AppSwitchWithinPointerGesture, RuntimeFocusBoundaryKind::PointerDrag,
    RuntimeFocusBoundaryKind::PointerCaptureCancelled, RuntimeFocusBoundaryKind::AppSwitch,
    RuntimeFocusBoundaryKind::MouseFocusChanged>;

struct RuntimeResetKind {
    struct FocusBoundary {
        RuntimeFocusBoundaryKind kind;
        bool operator==(const FocusBoundary&) const = default;
    };
    // The active adapter is being replaced by the adapter with this identifier.
    struct AdapterSwitch {
        std::string nextAdapterID;
        bool operator==(const AdapterSwitch&) const = default;
    };
    // An explicit reset request.
    struct Requested {
        bool operator==(const Requested&) const = default;
    };
    // The event's target cannot be served.
    struct TargetUnavailable {
        bool operator==(const TargetUnavailable&) const = default;
    };
    // Anything else, including resets that carry only a reason.
    struct Other {
        bool operator==(const Other&) const = default;
    };

    CaseVariant<FocusBoundary, AdapterSwitch, Requested, TargetUnavailable, Other> value;

    static RuntimeResetKind focusBoundary(RuntimeFocusBoundaryKind kind);
    static RuntimeResetKind adapterSwitch(std::string nextAdapterID);
    static RuntimeResetKind requested();
    static RuntimeResetKind targetUnavailable();
    static RuntimeResetKind other();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    // The focus boundary's kind when the reset is one.
    const RuntimeFocusBoundaryKind* focusBoundaryKind() const {
        const auto* boundary = as<FocusBoundary>();
        return boundary ? &boundary->kind : nullptr;
    }
    bool operator==(const RuntimeResetKind&) const = default;
};
extern template class CaseVariant<
    RuntimeResetKind::FocusBoundary, RuntimeResetKind::AdapterSwitch, RuntimeResetKind::Requested,
    RuntimeResetKind::TargetUnavailable, RuntimeResetKind::Other>;

struct RuntimeResetContext {
    RuntimeResetKind kind;
    // A short lowerCamelCase reason, colon-joined when composite ("adapterSwitchedTo:" + id).
    std::string diagnosticReason;

    // A reset that carries only a reason: kind `other`.
    static RuntimeResetContext legacy(std::string diagnosticReason);

    bool operator==(const RuntimeResetContext&) const = default;
};

}  // namespace corvaline
