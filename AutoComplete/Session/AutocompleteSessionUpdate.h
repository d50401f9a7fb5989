#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "AutoComplete/Session/AutocompleteModelRequest.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What to do with the ghost text.
struct AutocompleteDisplayUpdate {
    struct Show {
        SuggestionDisplayPlan plan;
        bool operator==(const Show&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    struct Clear {
        bool operator==(const Clear&) const = default;
    };
    CaseVariant<Show, Unchanged, Clear> value;

    static AutocompleteDisplayUpdate show(SuggestionDisplayPlan plan);
    static AutocompleteDisplayUpdate unchanged();
    static AutocompleteDisplayUpdate clear();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    // The plan to show, or nothing.
    const SuggestionDisplayPlan* shownPlan() const {
        const Show* show = as<Show>();
        return show ? &show->plan : nullptr;
    }

    bool operator==(const AutocompleteDisplayUpdate&) const = default;
};
extern template class CaseVariant<
    AutocompleteDisplayUpdate::Show, AutocompleteDisplayUpdate::Unchanged, AutocompleteDisplayUpdate::Clear>;

// How the owner treats the model request it is running.
enum class AutocompleteModelSchedulingPolicy {
    preserveActiveRequest,
    cancelActiveRequest,
    replaceActiveRequest,
};

// Whether a cancellation keeps the inference engine's prompt cache.
enum class AutocompleteCancellationCachePolicy {
    preserveCache,
    invalidateCache,
};

// How much the next surface read must cover.
enum class AutocompleteReadScope {
    surfaceOnly,
    fullContext,
};

enum class AutocompleteSessionRoutingOutcome {
    standard,
    projectedIdleKeystroke,
    idleNonEmptySurfaceRecheck,
    surfaceOnlyDraftDiverged,
};

std::string_view name(AutocompleteModelSchedulingPolicy policy);
std::string_view name(AutocompleteCancellationCachePolicy policy);
std::string_view name(AutocompleteReadScope scope);
std::string_view name(AutocompleteSessionRoutingOutcome outcome);
std::optional<AutocompleteCancellationCachePolicy> autocompleteCancellationCachePolicy(std::string_view rawValue);
std::optional<AutocompleteReadScope> autocompleteReadScope(std::string_view rawValue);
std::optional<AutocompleteSessionRoutingOutcome> autocompleteSessionRoutingOutcome(std::string_view rawValue);

// What the Tab capture side must do.
struct AutocompleteTabCaptureUpdate {
    struct Available {
        SuggestionAcceptanceCaptureContract contract;
        bool operator==(const Available&) const = default;
    };
    struct SettleExactPhysicalAcceptance {
        SuggestionAcceptanceCaptureContract contract;
        bool operator==(const SettleExactPhysicalAcceptance&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    struct SwallowUntilNextState {
        bool operator==(const SwallowUntilNextState&) const = default;
    };
    struct PrepareReplacementAndSwallowUntilNextState {
        bool operator==(const PrepareReplacementAndSwallowUntilNextState&) const = default;
    };
    struct RevokeAndSwallowUntilNextState {
        bool operator==(const RevokeAndSwallowUntilNextState&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Available, SettleExactPhysicalAcceptance, Unchanged, SwallowUntilNextState,
                PrepareReplacementAndSwallowUntilNextState, RevokeAndSwallowUntilNextState, Unavailable>
        value;

    static AutocompleteTabCaptureUpdate available(SuggestionAcceptanceCaptureContract contract);
    static AutocompleteTabCaptureUpdate settleExactPhysicalAcceptance(SuggestionAcceptanceCaptureContract contract);
    static AutocompleteTabCaptureUpdate unchanged();
    static AutocompleteTabCaptureUpdate swallowUntilNextState();
    static AutocompleteTabCaptureUpdate prepareReplacementAndSwallowUntilNextState();
    static AutocompleteTabCaptureUpdate revokeAndSwallowUntilNextState();
    static AutocompleteTabCaptureUpdate unavailable();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const AutocompleteTabCaptureUpdate&) const = default;
};
extern template class CaseVariant<
    AutocompleteTabCaptureUpdate::Available, AutocompleteTabCaptureUpdate::SettleExactPhysicalAcceptance,
    AutocompleteTabCaptureUpdate::Unchanged, AutocompleteTabCaptureUpdate::SwallowUntilNextState,
    AutocompleteTabCaptureUpdate::PrepareReplacementAndSwallowUntilNextState,
    AutocompleteTabCaptureUpdate::RevokeAndSwallowUntilNextState, AutocompleteTabCaptureUpdate::Unavailable>;

// Confirmation that a physically accepted step is now proven in the field.
struct AutocompleteExactPhysicalAcceptanceSettlement {
    struct Ready {
        SuggestionAcceptanceCaptureContract contract;
        bool operator==(const Ready&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    CaseVariant<Ready, Unchanged> value;

    static AutocompleteExactPhysicalAcceptanceSettlement ready(SuggestionAcceptanceCaptureContract contract);
    static AutocompleteExactPhysicalAcceptanceSettlement unchanged();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const AutocompleteExactPhysicalAcceptanceSettlement&) const = default;
};
extern template class CaseVariant<
    AutocompleteExactPhysicalAcceptanceSettlement::Ready,
    AutocompleteExactPhysicalAcceptanceSettlement::Unchanged>;

// One named decision of the engine ("model.initialRequest"). Decisions never carry user text: the
// field map is a deferred computation that is never run, so the stored map is always empty.
class AutocompleteSessionDecision {
public:
    using Fields = std::map<std::string, std::string>;

    explicit AutocompleteSessionDecision(std::string name) : name_(std::move(name)) {}
    // A literal name builds the stored text in place, with no text to move.
    explicit AutocompleteSessionDecision(const char* name) : name_(name) {}
    AutocompleteSessionDecision(std::string name, const std::function<Fields()>& deferredFields);

    const std::string& name() const { return name_; }
    const Fields& fields() const { return fields_; }

    bool operator==(const AutocompleteSessionDecision&) const = default;

private:
    std::string name_;
    Fields fields_;
};

// Everything one session call asks of its owner.
// Built by `make` (or as the unchanged update): it is not an aggregate, so a brace initializer
// cannot skip the normalisation.
struct AutocompleteSessionUpdate {
    // The unchanged update.
    AutocompleteSessionUpdate() = default;

    AutocompleteDisplayUpdate display = AutocompleteDisplayUpdate::unchanged();
    std::optional<AutocompleteModelRequest> modelRequest{};
    AutocompleteModelSchedulingPolicy modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest;
    AutocompleteCancellationCachePolicy cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache;
    // The surface state the update was decided against.
    std::optional<SuggestionSurfaceState> surfaceProof{};
    // The surface whose ghost text is to be cleared.
    std::optional<std::string> clearSurfaceID{};
    AutocompleteReadScope requiredReadScope = AutocompleteReadScope::surfaceOnly;
    AutocompleteTabCaptureUpdate tabCapture = AutocompleteTabCaptureUpdate::unchanged();
    AutocompleteExactPhysicalAcceptanceSettlement exactPhysicalAcceptanceSettlement =
        AutocompleteExactPhysicalAcceptanceSettlement::unchanged();
    AutocompleteSessionRoutingOutcome routingOutcome = AutocompleteSessionRoutingOutcome::standard;
    // Never negative.
    int64_t newlyOfferedAcceptanceUnitCount = 0;
    std::vector<AutocompleteSessionDecision> decisions{};

    // The initializer's arguments: an absent Tab capture follows the display (`unchanged` for an
    // unchanged display, `unavailable` for a show or a clear) and a negative count is stored as 0.
    struct Fields {
        AutocompleteDisplayUpdate display;
        std::optional<AutocompleteModelRequest> modelRequest{};
        AutocompleteModelSchedulingPolicy modelSchedulingPolicy;
        AutocompleteCancellationCachePolicy cancellationCachePolicy;
        std::optional<SuggestionSurfaceState> surfaceProof{};
        std::optional<std::string> clearSurfaceID{};
        AutocompleteReadScope requiredReadScope;
        std::optional<AutocompleteTabCaptureUpdate> tabCapture{};
        AutocompleteExactPhysicalAcceptanceSettlement exactPhysicalAcceptanceSettlement =
            AutocompleteExactPhysicalAcceptanceSettlement::unchanged();
        AutocompleteSessionRoutingOutcome routingOutcome = AutocompleteSessionRoutingOutcome::standard;
        int64_t newlyOfferedAcceptanceUnitCount = 0;
        std::vector<AutocompleteSessionDecision> decisions{};
    };
    static AutocompleteSessionUpdate make(Fields fields);

    // The fixed shapes, with nothing requested, no proof, no surface to clear and no decisions.
    // Keeps what runs, but invalidates the cache should the owner cancel.
    static AutocompleteSessionUpdate unchanged();
    // Clears and cancels, keeping the cache.
    static AutocompleteSessionUpdate clear();
    // Clears and cancels, invalidating the cache, and asks for a full-context read.
    static AutocompleteSessionUpdate clearHard();

    bool operator==(const AutocompleteSessionUpdate&) const = default;
};

}  // namespace corvaline
