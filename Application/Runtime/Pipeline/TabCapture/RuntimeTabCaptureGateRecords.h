#pragma once

// The values that cross from the Tab capture gate to the input gateway, the router and the
// runtime adapters. Plain values, safe to pass between threads.

#include "InputEvents/Models/KeyboardEventReplay.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

// Issued whenever the input gateway installs its delivery handlers; every tap-thread operation
// of the gate takes it and has no opinion once a newer one exists or the pipeline stopped.
struct RuntimeInputCaptureLease {
    uint64_t generation = 0;
    bool operator==(const RuntimeInputCaptureLease&) const = default;
};

// A captured Tab handed to its adapter for acceptance.
struct RuntimeCapturedTabAcceptance {
    uint64_t acceptanceEpoch = 0;
    SuggestionAcceptanceToken acceptanceToken;
    bool operator==(const RuntimeCapturedTabAcceptance&) const = default;
};

// Which adapter and process own a captured Tab.
struct RuntimeCapturedTabRoute {
    std::string publisherID;
    std::optional<int32_t> targetProcessIdentifier;
    bool operator==(const RuntimeCapturedTabRoute&) const = default;
};

// What a buffered Tab press will accept: this capture, or whatever the next committed display
// offers.
struct RuntimeBufferedPlainTabTarget {
    struct Exact {
        SuggestionAcceptanceCaptureContract capture;
        bool operator==(const Exact&) const = default;
    };
    struct FutureSuccessor {
        bool operator==(const FutureSuccessor&) const = default;
    };

    CaseVariant<Exact, FutureSuccessor> value;

    static RuntimeBufferedPlainTabTarget exact(SuggestionAcceptanceCaptureContract capture);
    static RuntimeBufferedPlainTabTarget futureSuccessor();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const RuntimeBufferedPlainTabTarget&) const = default;
};
extern template class CaseVariant<
    RuntimeBufferedPlainTabTarget::Exact, RuntimeBufferedPlainTabTarget::FutureSuccessor>;

// One Tab press held to be accepted later.
struct RuntimeBufferedPlainTabRepeat {
    KeystrokeEvent event;
    KeyboardGestureID gestureID;
    uint64_t acceptanceEpoch = 0;
    RuntimeBufferedPlainTabTarget target = RuntimeBufferedPlainTabTarget::futureSuccessor();
    // The gesture whose held events belong to the repeat.
    std::optional<KeyboardGestureID> hostReplayGestureID;

    // Waits for the next committed display, and owns its own gesture's held events.
    RuntimeBufferedPlainTabRepeat(KeystrokeEvent event, KeyboardGestureID gestureID, uint64_t acceptanceEpoch)
        : event(std::move(event)), gestureID(gestureID), acceptanceEpoch(acceptanceEpoch), hostReplayGestureID(gestureID) {}

    std::optional<SuggestionAcceptanceToken> acceptanceToken() const {
        if (auto exact = target.as<RuntimeBufferedPlainTabTarget::Exact>()) return exact->capture.token;
        return std::nullopt;
    }
    bool isAutorepeat() const { return event.isAutorepeat; }
};

// One unit of held input handed to the gateway's delivery handler.
struct RuntimeOrderedInputDelivery {
    // Replay these consumed key events in order; an entry with a key-down to emit also emits it
    // into the ordered input stream as it is replayed.
    struct ReplayKeyboard {
        std::vector<KeyboardEventReplayDelivery> deliveries;
    };
    struct ReplayPointer {
        PointerEventReplay replay;
    };
    // Emit a captured Tab's key-down into the ordered input stream; nothing reaches the app.
    struct EmitCapturedTab {
        KeystrokeEvent keyDown;
    };

    CaseVariant<ReplayKeyboard, ReplayPointer, EmitCapturedTab> value;

    static RuntimeOrderedInputDelivery replayKeyboard(std::vector<KeyboardEventReplayDelivery> deliveries);
    static RuntimeOrderedInputDelivery replayPointer(PointerEventReplay replay);
    static RuntimeOrderedInputDelivery emitCapturedTab(KeystrokeEvent keyDown);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The same raw events with nothing emitted; absent for a captured Tab, which is nothing but
    // its emission.
    std::optional<RuntimeOrderedInputDelivery> withoutSemanticKeyDowns() const;
};
extern template class CaseVariant<
    RuntimeOrderedInputDelivery::ReplayKeyboard, RuntimeOrderedInputDelivery::ReplayPointer,
    RuntimeOrderedInputDelivery::EmitCapturedTab>;

// Why the gate asks for a runtime reset; the raw values are the reset reasons.
enum class RuntimeOrderedInputResetReason {
    capacityExceeded,
    deliveryFailed,
    physicalSuggestionOwnerUnavailable,
    replayUnavailable,
};

std::string_view name(RuntimeOrderedInputResetReason reason);
std::string_view rawValue(RuntimeOrderedInputResetReason reason);
// Exactly the four raw values; absent for anything else.
std::optional<RuntimeOrderedInputResetReason> runtimeOrderedInputResetReason(std::string_view rawValue);

// What must happen before held input may be replayed.
struct RuntimeOrderedInputBarrierResolutionRequest {
    struct RuntimeReset {
        RuntimeOrderedInputResetReason reason;
        bool operator==(const RuntimeReset&) const = default;
    };
    struct PhysicalSuggestionClear {
        std::string publisherID;
        bool operator==(const PhysicalSuggestionClear&) const = default;
    };

    CaseVariant<RuntimeReset, PhysicalSuggestionClear> value;

    static RuntimeOrderedInputBarrierResolutionRequest runtimeReset(RuntimeOrderedInputResetReason reason);
    static RuntimeOrderedInputBarrierResolutionRequest physicalSuggestionClear(std::string publisherID);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const RuntimeOrderedInputBarrierResolutionRequest&) const = default;
};
extern template class CaseVariant<
    RuntimeOrderedInputBarrierResolutionRequest::RuntimeReset,
    RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>;

// Handed to the barrier-resolution handler, which answers with resumeOrderedInput(identifier).
struct RuntimeOrderedInputBarrierResolution {
    uint64_t identifier = 0;
    RuntimeOrderedInputBarrierResolutionRequest request;
    bool operator==(const RuntimeOrderedInputBarrierResolution&) const = default;
};

}  // namespace corvaline
