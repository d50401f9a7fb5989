#pragma once

// The Tab capture gate's own records of held input: the consumed events, the consumed key
// gestures, the identities of key-downs released to the main thread, the units of delivery work,
// and the captured Tabs and claimed repeats in flight; and how the gate tells keys apart. Only
// the gate uses them.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"
#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "Platform/Core/CaseVariant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corvaline::tabcapture {

using ReplayAuthorizationProvider = std::function<std::shared_ptr<EventPostReplayAuthorization>()>;
using OrderedInputDeliveryHandler =
    std::function<bool(const RuntimeOrderedInputDelivery&, const std::shared_ptr<EventPostReplayAuthorization>&)>;
using BarrierResolutionHandler = std::function<void(const RuntimeOrderedInputBarrierResolution&)>;

// A Tab without Shift, Control, Option, Command or Function.
bool isPlainTab(const KeystrokeEvent& keystroke);
// Every key but modifier and system keys changes what the drawn suggestion continues.
bool invalidatesDrawnSuggestion(const KeystrokeEvent& keystroke);

enum class OrderedKeyboardIntentPurpose {
    // Replay the event to the app.
    hostReplay,
    // A Tab that becomes a captured acceptance when it reaches the front.
    queuedAutocompleteTab,
    // An event of a gesture whose Tab is being accepted; waits until that acceptance resolves.
    pendingAutocomplete,
};

enum class ConsumedKeyboardGestureMode { hostReplay,
                                         queuedAutocompleteTab,
                                         pendingAutocomplete,
                                         discardThroughKeyUp };

struct OrderedKeyboardIntent {
    KeyboardGestureID gestureID;
    KeyboardEventReplayDelivery delivery;
    OrderedKeyboardIntentPurpose purpose;
    bool invalidatesPhysicalSuggestion = false;
};

struct OrderedInputIntent {
    CaseVariant<OrderedKeyboardIntent, PointerEventReplay> value;

    OrderedKeyboardIntent* keyboard() { return std::get_if<OrderedKeyboardIntent>(&value); }
    const OrderedKeyboardIntent* keyboard() const { return std::get_if<OrderedKeyboardIntent>(&value); }
    const PointerEventReplay* pointer() const { return std::get_if<PointerEventReplay>(&value); }
};

struct ConsumedKeyboardGesture {
    KeyboardReplayDestination destination;
    ConsumedKeyboardGestureMode mode;
    bool emitsSemanticKeyDowns = false;
    bool invalidatesPhysicalSuggestion = false;
    // The gesture's closing event has been seen.
    bool isClosed = false;
};

// The identity of one semantic key-down.
struct OrderedMutationIdentity {
    std::optional<int32_t> targetProcessIdentifier;
    uint16_t keyCode = 0;
    double timestamp = 0;
    std::optional<uint64_t> sourceTimestampUptimeNanoseconds;

    static OrderedMutationIdentity of(const KeystrokeEvent& event);
    // The timestamp compares by numeric value.
    bool operator==(const OrderedMutationIdentity&) const = default;
};

struct OrderedMutationIdentityHash {
    std::size_t operator()(const OrderedMutationIdentity& identity) const noexcept;
};

struct OrderedDeliveryWork {
    RuntimeOrderedInputDelivery delivery;
    std::shared_ptr<const ReplayAuthorizationProvider> authorizationProvider;
    std::shared_ptr<const OrderedInputDeliveryHandler> handler;
    // The gate's semantic delivery generation when the work was made.
    uint64_t semanticGeneration = 0;
    // Delivered instead once that generation is stale.
    std::optional<RuntimeOrderedInputDelivery> terminalFallback;
    // For keyboard replays: whether each entry invalidates the drawn suggestion.
    std::optional<std::vector<bool>> keyboardInvalidationFlags;
};

// A Tab captured for acceptance and emitted, not yet taken by its adapter.
struct CapturedTab {
    KeyboardGestureID gestureID;
    std::optional<int32_t> eventTargetProcessIdentifier;
    std::optional<int32_t> activeTargetProcessIdentifier;
    uint16_t keyCode = 0;
    double timestamp = 0;
    std::optional<uint64_t> sourceTimestampUptimeNanoseconds;
    uint64_t acceptanceEpoch = 0;
    SuggestionAcceptanceToken acceptanceToken;

    bool matches(const KeystrokeEvent& event) const;
    bool operator==(const CapturedTab&) const = default;
};

// The ordered queue's delivery list on the gate's serial queue: none, or one on its way, which
// may replay input that invalidates the drawn suggestion (a pointer event or an invalidating key).
enum class OrderedDeliveryFlight { idle,
                                   inFlight,
                                   invalidatingPhysicalSuggestion };

// Whether an acceptance in flight has posted its text. Posting resolves the Tab's gesture; until
// then the acceptance holds physical input behind it.
enum class AcceptancePost { pending,
                            posted };

// A captured Tab taken by its adapter: its acceptance is in flight until the adapter finishes it.
struct CapturedAcceptance {
    SuggestionAcceptanceToken token;
    KeyboardGestureID gestureID;
    AcceptancePost post = AcceptancePost::pending;

    bool isPosted() const { return post == AcceptancePost::posted; }
};

// A buffered Tab repeat claimed by the main thread, its acceptance in flight until it finishes.
struct ClaimedTabRepeat {
    RuntimeBufferedPlainTabRepeat repeat;
    AcceptancePost post = AcceptancePost::pending;

    bool isPosted() const { return post == AcceptancePost::posted; }
};

}  // namespace corvaline::tabcapture

namespace corvaline {

extern template class CaseVariant<tabcapture::OrderedKeyboardIntent, PointerEventReplay>;

}  // namespace corvaline
