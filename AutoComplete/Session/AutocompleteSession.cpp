// Lifecycle, identifiers, the full-context recovery obligation and the physical display hooks.

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/Generation.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>


namespace corvaline {

using namespace sessionrules;

uint64_t sessionrules::takeWrapping(uint64_t& counter) { return takeGeneration(counter); }

AutocompleteSession::AutocompleteSession(std::shared_ptr<AutocompleteTextMeasuring> textMeasurer,
                                         AutocompleteSessionConfiguration configuration)
    : configuration(std::move(configuration)),
      textMeasurer(std::move(textMeasurer)),
      surfaceRefreshCoordinator(this->configuration.surfaceSettlementPolicy()) {
    assert(this->textMeasurer);
}

AutocompleteOpportunityID AutocompleteSession::makeOpportunityID() {
    if (suggestionOpportunity) return AutocompleteOpportunityID::physical(suggestionOpportunity->id);
    return AutocompleteOpportunityID::sessionGenerated(
        takeWrapping(nextSessionGeneratedOpportunityID));
}

void AutocompleteSession::noteSuggestionOpportunity(SuggestionOpportunity opportunity) {
    suggestionOpportunity = std::move(opportunity);
}

AutocompleteFullContextRecoveryObligation AutocompleteSession::requireFullContextRecovery(const std::string& surfaceID) {
    if (fullContextRecoveryObligation && AutocompleteIdentifiers::same(fullContextRecoveryObligation->surfaceID, surfaceID)) {
        return *fullContextRecoveryObligation;
    }
    fullContextRecoveryObligation = AutocompleteFullContextRecoveryObligation{
        .id = takeWrapping(nextFullContextRecoveryObligationID), .surfaceID = surfaceID};
    return *fullContextRecoveryObligation;
}

void AutocompleteSession::fulfillFullContextRecovery(const std::string& surfaceID) {
    if (fullContextRecoveryObligation && AutocompleteIdentifiers::same(fullContextRecoveryObligation->surfaceID, surfaceID)) {
        fullContextRecoveryObligation.reset();
    }
}

std::optional<AutocompleteSession> AutocompleteSession::physicalAcceptanceSession(
    const AutocompleteSession& preservingIdentifierHighWaterMarksFrom) const {
    if (!hasVisibleRenderedDisplay()) return std::nullopt;
    const AutocompleteSession& other = preservingIdentifierHighWaterMarksFrom;
    AutocompleteSession copy = *this;
    copy.nextRequestID = std::max(nextRequestID, other.nextRequestID);
    copy.nextDisplayID = std::max(nextDisplayID, other.nextDisplayID);
    copy.nextSessionGeneratedOpportunityID =
        std::max(nextSessionGeneratedOpportunityID, other.nextSessionGeneratedOpportunityID);
    copy.nextPhysicalDisplayOperationID = std::max(nextPhysicalDisplayOperationID, other.nextPhysicalDisplayOperationID);
    copy.nextFullContextRecoveryObligationID =
        std::max(nextFullContextRecoveryObligationID, other.nextFullContextRecoveryObligationID);
    copy.fullContextRecoveryObligation = other.fullContextRecoveryObligation;
    copy.physicalDisplayLedger = other.physicalDisplayLedger;
    return copy;
}

void AutocompleteSession::adoptCommittedPhysicalAcceptanceState(const AutocompleteSession& other) {
    const uint64_t requestID = std::max(nextRequestID, other.nextRequestID);
    const uint64_t displayID = std::max(nextDisplayID, other.nextDisplayID);
    const uint64_t opportunityID = std::max(nextSessionGeneratedOpportunityID, other.nextSessionGeneratedOpportunityID);
    const uint64_t operationID = std::max(nextPhysicalDisplayOperationID, other.nextPhysicalDisplayOperationID);
    // The obligation counter keeps the larger value like the others: this session may have issued
    // an obligation after the other copy was taken, and an identifier is never issued twice.
    const uint64_t obligationID = std::max(nextFullContextRecoveryObligationID, other.nextFullContextRecoveryObligationID);
    AutocompletePhysicalDisplayLedger ledger = std::move(physicalDisplayLedger);
    *this = other;
    nextRequestID = requestID;
    nextDisplayID = displayID;
    nextSessionGeneratedOpportunityID = opportunityID;
    nextPhysicalDisplayOperationID = operationID;
    nextFullContextRecoveryObligationID = obligationID;
    physicalDisplayLedger = std::move(ledger);
}

AutocompleteSessionUpdate AutocompleteSession::reset(const std::optional<std::string>& clearSurfaceID, std::string_view) {
    suggestionOpportunity.reset();
    const AutocompleteCancellationCachePolicy cachePolicy = cancellationCachePolicyForClear(clearSurfaceID);
    surfaceRefreshCoordinator.resetPendingState();
    fullContextRecoveryObligation.reset();
    state = State::idle();
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = cachePolicy,
                                            .clearSurfaceID = clearSurfaceID,
                                            .requiredReadScope = AutocompleteReadScope::fullContext,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {AutocompleteSessionDecision("session.reset")}});
}

namespace {

// The opportunity a display belongs to when the owner names none: the active suggestion's for
// its current display, else a fresh one.
AutocompleteOpportunityID opportunityOfDisplay(AutocompleteSession& session, const SuggestionDisplayPlan& plan) {
    if (const auto* active = session.state.as<AutocompleteSession::ActiveSuggestion>();
        active && active->displayID == plan.displayID()) {
        return active->opportunityID;
    }
    return session.makeOpportunityID();
}

}  // namespace

AutocompleteDisplayOperationID AutocompleteSession::beginPhysicalDisplayShow(
    const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof,
    const std::optional<SuggestionOpportunity>& opportunity) {
    const AutocompleteDisplayOperationID operationID{takeWrapping(nextPhysicalDisplayOperationID)};
    AutocompleteOpportunityID opportunityID =
        opportunity ? AutocompleteOpportunityID::physical(opportunity->id) : opportunityOfDisplay(*this, plan);
    physicalDisplayLedger.beginShow(operationID, std::move(opportunityID), plan, surfaceProof);
    return operationID;
}

AutocompleteDisplayOperationID AutocompleteSession::beginPhysicalDisplayClear(const std::optional<std::string>& surfaceID) {
    const AutocompleteDisplayOperationID operationID{takeWrapping(nextPhysicalDisplayOperationID)};
    physicalDisplayLedger.beginClear(operationID, surfaceID);
    return operationID;
}

void AutocompleteSession::bootstrapCommittedPhysicalDisplay(const SuggestionDisplayPlan& plan,
                                                            const SuggestionSurfaceState& surfaceProof) {
    physicalDisplayLedger.committedDisplay =
        AutocompletePhysicalDisplayLedger::CommittedDisplay{opportunityOfDisplay(*this, plan), plan, surfaceProof};
}

}  // namespace corvaline
