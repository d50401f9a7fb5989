#pragma once

// The value types of the native app runtime adapter, and its pieces that do not depend on the
// app's surface product contract.

#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

class RuntimeTabCaptureGate;

enum class PretypingWritingContextBoundaryPhase {
    // Waits for the product to bind the new context.
    awaitingHostBinding,
    // The full writing context is being read.
    resolvingFullContext,
    // Being abandoned: the pipeline is reset.
    invalidating,
};

std::string_view name(PretypingWritingContextBoundaryPhase phase);

// One context transition of one process, before any typing.
struct PretypingWritingContextBoundary {
    uint64_t identifier = 0;
    int32_t processIdentifier = 0;
    PretypingWritingContextBoundaryPhase phase = PretypingWritingContextBoundaryPhase::awaitingHostBinding;
    // Counts the typed mutations held while the boundary is in force.
    uint64_t mutationGeneration = 0;
    bool operator==(const PretypingWritingContextBoundary&) const = default;
};

// When plain Tabs pressed again during an acceptance are accepted.
enum class NativeAppBufferedTabRepeatAcceptancePolicy {
    // As soon as a captured Tab finishes, whenever a new capture is published, and after every
    // refresh; their surface need not be live.
    immediateAndAfterRefresh,
    // Only after refreshes, and only while the current surface proof is live.
    liveSurfaceAfterRefresh,
};

std::string_view name(NativeAppBufferedTabRepeatAcceptancePolicy policy);

// How a typed text mutation's projection ended, for the product adapter.
struct NativeAppTextMutationProjectionResolution {
    struct Committed {
        int32_t processIdentifier = 0;
        // The surface before the key and the projection the pipeline accepted.
        SuggestionSurfaceState previous;
        SuggestionSurfaceState projected;
        bool operator==(const Committed&) const = default;
    };
    struct Unavailable {
        int32_t processIdentifier = 0;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Committed, Unavailable> value;

    static NativeAppTextMutationProjectionResolution committed(int32_t processIdentifier, SuggestionSurfaceState previous,
                                                               SuggestionSurfaceState projected);
    static NativeAppTextMutationProjectionResolution unavailable(int32_t processIdentifier);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const NativeAppTextMutationProjectionResolution&) const = default;
};
extern template class CaseVariant<
    NativeAppTextMutationProjectionResolution::Committed,
    NativeAppTextMutationProjectionResolution::Unavailable>;

// What a key does to the field's text, as the adapter projects it.
struct NativeAppTextMutation {
    std::optional<std::string> insertedText;
    int64_t deletedCount = 0;
    // "insertedText", "deleteBackward", "unsupportedDelete" or "unsupportedTextMutation".
    std::string kind;
    bool operator==(const NativeAppTextMutation&) const = default;

    static NativeAppTextMutation of(const KeystrokeEvent& event, bool projectsEnterAsNewline);
    bool isUnsupported() const { return kind == "unsupportedDelete" || kind == "unsupportedTextMutation"; }
};

// The event's modifier flags as the session sees them.
SuggestionKeystrokeModifiers suggestionKeystrokeModifiers(KeyboardModifierFlags flags);

// A stable rendering of the key's type for reasons: "character", "enter", "escape",
// "navigation(left)", ...
std::string keystrokeTypeDescription(const KeystrokeType& type);

// The process an acceptance for `expected` may post to now: none unless the adapter serves
// `expected`; `expected` while it is in front; none while any other application with a bundle
// identifier is in front; otherwise (nothing in front, no bundle identifier, or the login window
// in front) `expected` only while the gate protects it as the acceptance target.
std::optional<int32_t> nativeAppAcceptanceTargetProcessIdentifier(std::optional<int32_t> activeProcessIdentifier,
                                                                  int32_t expected, RuntimeTabCaptureGate& gate);

// The adapter's lifecycle generation and the invalidation tokens registered against it.
class NativeAppLifecycleCurrentness final {
public:
    using Invalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;

    uint64_t generation() const { return generation_; }
    // Advances the generation and trips every registered token exactly once; the new generation.
    uint64_t advance();
    // Trips the token at once and answers none when `expectedGeneration` is stale.
    std::optional<uint64_t> registerInvalidation(uint64_t expectedGeneration, Invalidation invalidation);
    // Without tripping the token.
    void remove(uint64_t registration);
    size_t registrationCount() const { return invalidations_.size(); }

private:
    friend struct NativeAppRuntimeAdapterTestAccess;

    uint64_t generation_ = 1;
    uint64_t nextRegistrationID_ = 0;
    std::map<uint64_t, Invalidation> invalidations_;
};

// Which processes' accessibility bridge reported enabled, and how often activation was tried.
struct NativeAppHostAccessibilityBridgeBookkeeping {
    std::set<int32_t> preparedProcessIdentifiers;
    std::map<int32_t, int64_t> activationAttempts;

    void clear() {
        preparedProcessIdentifiers.clear();
        activationAttempts.clear();
    }
};

}  // namespace corvaline
