#include "AutoComplete/Session/AutocompleteSessionUpdate.h"

#include <algorithm>

namespace corvaline {

std::string_view name(AutocompleteModelSchedulingPolicy policy) {
    switch (policy) {
        case AutocompleteModelSchedulingPolicy::preserveActiveRequest: return "preserveActiveRequest";
        case AutocompleteModelSchedulingPolicy::cancelActiveRequest: return "cancelActiveRequest";
        case AutocompleteModelSchedulingPolicy::replaceActiveRequest: return "replaceActiveRequest";
    }
    return "";
}

std::string_view name(AutocompleteCancellationCachePolicy policy) {
    switch (policy) {
        case AutocompleteCancellationCachePolicy::preserveCache: return "preserveCache";
        case AutocompleteCancellationCachePolicy::invalidateCache: return "invalidateCache";
    }
    return "";
}

std::string_view name(AutocompleteReadScope scope) {
    switch (scope) {
        case AutocompleteReadScope::surfaceOnly: return "surfaceOnly";
        case AutocompleteReadScope::fullContext: return "fullContext";
    }
    return "";
}

std::string_view name(AutocompleteSessionRoutingOutcome outcome) {
    switch (outcome) {
        case AutocompleteSessionRoutingOutcome::standard: return "standard";
        case AutocompleteSessionRoutingOutcome::projectedIdleKeystroke: return "projectedIdleKeystroke";
        case AutocompleteSessionRoutingOutcome::idleNonEmptySurfaceRecheck: return "idleNonEmptySurfaceRecheck";
        case AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged: return "surfaceOnlyDraftDiverged";
    }
    return "";
}

namespace {

template <class E, std::size_t N>
std::optional<E> caseNamed(std::string_view rawValue, const E (&cases)[N]) {
    for (E value : cases) {
        if (name(value) == rawValue) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<AutocompleteCancellationCachePolicy> autocompleteCancellationCachePolicy(std::string_view rawValue) {
    using enum AutocompleteCancellationCachePolicy;
    constexpr AutocompleteCancellationCachePolicy cases[] = {preserveCache, invalidateCache};
    return caseNamed(rawValue, cases);
}

std::optional<AutocompleteReadScope> autocompleteReadScope(std::string_view rawValue) {
    using enum AutocompleteReadScope;
    constexpr AutocompleteReadScope cases[] = {surfaceOnly, fullContext};
    return caseNamed(rawValue, cases);
}

std::optional<AutocompleteSessionRoutingOutcome> autocompleteSessionRoutingOutcome(std::string_view rawValue) {
    using enum AutocompleteSessionRoutingOutcome;
    constexpr AutocompleteSessionRoutingOutcome cases[] = {standard, projectedIdleKeystroke,
                                                           idleNonEmptySurfaceRecheck, surfaceOnlyDraftDiverged};
    return caseNamed(rawValue, cases);
}

AutocompleteSessionDecision::AutocompleteSessionDecision(std::string name, const std::function<Fields()>&)
    : name_(std::move(name)) {}

AutocompleteSessionUpdate AutocompleteSessionUpdate::make(Fields fields) {
    AutocompleteTabCaptureUpdate tabCapture =
        fields.tabCapture                                           ? std::move(*fields.tabCapture)
        : fields.display.is<AutocompleteDisplayUpdate::Unchanged>() ? AutocompleteTabCaptureUpdate::unchanged()
                                                                    : AutocompleteTabCaptureUpdate::unavailable();
    AutocompleteSessionUpdate update;
    update.display = std::move(fields.display);
    update.modelRequest = std::move(fields.modelRequest);
    update.modelSchedulingPolicy = fields.modelSchedulingPolicy;
    update.cancellationCachePolicy = fields.cancellationCachePolicy;
    update.surfaceProof = std::move(fields.surfaceProof);
    update.clearSurfaceID = std::move(fields.clearSurfaceID);
    update.requiredReadScope = fields.requiredReadScope;
    update.tabCapture = std::move(tabCapture);
    update.exactPhysicalAcceptanceSettlement = std::move(fields.exactPhysicalAcceptanceSettlement);
    update.routingOutcome = fields.routingOutcome;
    update.newlyOfferedAcceptanceUnitCount = std::max<int64_t>(0, fields.newlyOfferedAcceptanceUnitCount);
    update.decisions = std::move(fields.decisions);
    return update;
}

AutocompleteSessionUpdate AutocompleteSessionUpdate::unchanged() {
    return make({.display = AutocompleteDisplayUpdate::unchanged(),
                 .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                 .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                 .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                 .tabCapture = AutocompleteTabCaptureUpdate::unchanged()});
}

AutocompleteSessionUpdate AutocompleteSessionUpdate::clear() {
    return make({.display = AutocompleteDisplayUpdate::clear(),
                 .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                 .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                 .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                 .tabCapture = AutocompleteTabCaptureUpdate::unavailable()});
}

AutocompleteSessionUpdate AutocompleteSessionUpdate::clearHard() {
    return make({.display = AutocompleteDisplayUpdate::clear(),
                 .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                 .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                 .requiredReadScope = AutocompleteReadScope::fullContext,
                 .tabCapture = AutocompleteTabCaptureUpdate::unavailable()});
}

AutocompleteDisplayUpdate AutocompleteDisplayUpdate::show(SuggestionDisplayPlan plan) {
    return {Show{std::move(plan)}};
}

AutocompleteDisplayUpdate AutocompleteDisplayUpdate::unchanged() { return {Unchanged{}}; }

AutocompleteDisplayUpdate AutocompleteDisplayUpdate::clear() { return {Clear{}}; }

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::available(SuggestionAcceptanceCaptureContract contract) {
    return {Available{std::move(contract)}};
}

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::settleExactPhysicalAcceptance(
    SuggestionAcceptanceCaptureContract contract) {
    return {SettleExactPhysicalAcceptance{std::move(contract)}};
}

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::unchanged() { return {Unchanged{}}; }

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::swallowUntilNextState() { return {SwallowUntilNextState{}}; }

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::prepareReplacementAndSwallowUntilNextState() {
    return {PrepareReplacementAndSwallowUntilNextState{}};
}

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::revokeAndSwallowUntilNextState() {
    return {RevokeAndSwallowUntilNextState{}};
}

AutocompleteTabCaptureUpdate AutocompleteTabCaptureUpdate::unavailable() { return {Unavailable{}}; }

AutocompleteExactPhysicalAcceptanceSettlement AutocompleteExactPhysicalAcceptanceSettlement::ready(
    SuggestionAcceptanceCaptureContract contract) {
    return {Ready{std::move(contract)}};
}

AutocompleteExactPhysicalAcceptanceSettlement AutocompleteExactPhysicalAcceptanceSettlement::unchanged() {
    return {Unchanged{}};
}

template class CaseVariant<
    AutocompleteDisplayUpdate::Show, AutocompleteDisplayUpdate::Unchanged, AutocompleteDisplayUpdate::Clear>;
template class CaseVariant<
    AutocompleteTabCaptureUpdate::Available, AutocompleteTabCaptureUpdate::SettleExactPhysicalAcceptance,
    AutocompleteTabCaptureUpdate::Unchanged, AutocompleteTabCaptureUpdate::SwallowUntilNextState,
    AutocompleteTabCaptureUpdate::PrepareReplacementAndSwallowUntilNextState,
    AutocompleteTabCaptureUpdate::RevokeAndSwallowUntilNextState, AutocompleteTabCaptureUpdate::Unavailable>;
template class CaseVariant<
    AutocompleteExactPhysicalAcceptanceSettlement::Ready,
    AutocompleteExactPhysicalAcceptanceSettlement::Unchanged>;

}  // namespace corvaline
