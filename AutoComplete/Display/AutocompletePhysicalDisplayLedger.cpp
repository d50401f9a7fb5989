#include "AutoComplete/Display/AutocompletePhysicalDisplayLedger.h"

#include <utility>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::string_view name(AutocompletePhysicalDisplayResolutionKind kind) {
    switch (kind) {
        case AutocompletePhysicalDisplayResolutionKind::showCommitted: return "showCommitted";
        case AutocompletePhysicalDisplayResolutionKind::showRejected: return "showRejected";
        case AutocompletePhysicalDisplayResolutionKind::showDeferred: return "showDeferred";
        case AutocompletePhysicalDisplayResolutionKind::clearCommitted: return "clearCommitted";
        case AutocompletePhysicalDisplayResolutionKind::clearRejected: return "clearRejected";
        case AutocompletePhysicalDisplayResolutionKind::clearDeferred: return "clearDeferred";
    }
    return "";
}

AutocompletePhysicalDisplayEvent AutocompletePhysicalDisplayEvent::showCommitted(
    AutocompleteDisplayOperationID operationID, SuggestionDisplayPlan displayPlan,
    SuggestionSurfaceState renderedSurfaceProof) {
    return {ShowCommitted{operationID, std::move(displayPlan), std::move(renderedSurfaceProof)}};
}

AutocompletePhysicalDisplayEvent AutocompletePhysicalDisplayEvent::showRejected(AutocompleteDisplayOperationID operationID,
                                                                                uint64_t displayID) {
    return {ShowRejected{operationID, displayID}};
}

AutocompletePhysicalDisplayEvent AutocompletePhysicalDisplayEvent::showDeferred(AutocompleteDisplayOperationID operationID,
                                                                                uint64_t displayID) {
    return {ShowDeferred{operationID, displayID}};
}

AutocompletePhysicalDisplayEvent AutocompletePhysicalDisplayEvent::clearCommitted(AutocompleteDisplayOperationID operationID) {
    return {ClearCommitted{operationID}};
}

AutocompletePhysicalDisplayEvent AutocompletePhysicalDisplayEvent::clearRejected(AutocompleteDisplayOperationID operationID) {
    return {ClearRejected{operationID}};
}

AutocompletePhysicalDisplayEvent AutocompletePhysicalDisplayEvent::clearDeferred(AutocompleteDisplayOperationID operationID) {
    return {ClearDeferred{operationID}};
}

AutocompleteDisplayOperationID AutocompletePhysicalDisplayEvent::operationID() const {
    return std::visit([](const auto& event) { return event.operationID; }, value);
}

AutocompletePhysicalDisplayLedgerSnapshot AutocompletePhysicalDisplayLedger::snapshot() const {
    AutocompletePhysicalDisplayLedgerSnapshot result{
        .pendingOperationCount = static_cast<int64_t>(pendingOperations.size()),
        .recentResolutions = recentResolutions,
    };
    if (committedDisplay) {
        result.committedDisplayPlan = committedDisplay->displayPlan;
        result.committedSurfaceProof = committedDisplay->surfaceProof;
        result.committedOpportunityID = committedDisplay->opportunityID;
    }
    return result;
}

void AutocompletePhysicalDisplayLedger::beginShow(AutocompleteDisplayOperationID operationID,
                                                  AutocompleteOpportunityID opportunityID,
                                                  SuggestionDisplayPlan displayPlan,
                                                  SuggestionSurfaceState requestedSurfaceProof) {
    pendingOperations.insert_or_assign(
        operationID,
        PendingOperation{PendingOperation::Show{std::move(opportunityID), std::move(displayPlan),
                                                std::move(requestedSurfaceProof)}});
}

void AutocompletePhysicalDisplayLedger::beginClear(AutocompleteDisplayOperationID operationID,
                                                   std::optional<std::string> surfaceID) {
    const bool committedIsTarget =
        committedDisplay && (!surfaceID || text::canonicallyEquivalent(committedDisplay->displayPlan.surfaceID(), *surfaceID));
    PendingOperation::Clear clear{.surfaceID = std::move(surfaceID)};
    if (committedIsTarget) {
        clear.opportunityID = committedDisplay->opportunityID;
        clear.displayID = committedDisplay->displayPlan.displayID();
    }
    pendingOperations.insert_or_assign(operationID, PendingOperation{std::move(clear)});
}

void AutocompletePhysicalDisplayLedger::receive(const AutocompletePhysicalDisplayEvent& event) {
    using Kind = AutocompletePhysicalDisplayResolutionKind;
    using Event = AutocompletePhysicalDisplayEvent;

    const AutocompleteDisplayOperationID operationID = event.operationID();
    const auto entry = pendingOperations.find(operationID);
    if (entry == pendingOperations.end()) return;
    const PendingOperation pending = std::move(entry->second);
    pendingOperations.erase(entry);

    const bool showFamily = event.is<Event::ShowCommitted>() || event.is<Event::ShowRejected>() ||
                            event.is<Event::ShowDeferred>();
    if (showFamily) {
        const PendingOperation::Show* show = pending.as<PendingOperation::Show>();
        if (!show) return;
        const uint64_t pendingDisplayID = show->displayPlan.displayID();
        if (const auto* committed = event.as<Event::ShowCommitted>()) {
            if (!(committed->displayPlan == show->displayPlan)) return;
            committedDisplay = CommittedDisplay{show->opportunityID, committed->displayPlan, committed->renderedSurfaceProof};
            record({operationID, show->opportunityID, pendingDisplayID, Kind::showCommitted});
        } else if (const auto* rejected = event.as<Event::ShowRejected>()) {
            if (rejected->displayID != pendingDisplayID) return;
            committedDisplay.reset();
            record({operationID, show->opportunityID, pendingDisplayID, Kind::showRejected});
        } else if (const auto* deferred = event.as<Event::ShowDeferred>()) {
            if (deferred->displayID != pendingDisplayID) return;
            record({operationID, show->opportunityID, pendingDisplayID, Kind::showDeferred});
        }
        return;
    }

    const PendingOperation::Clear* clear = pending.as<PendingOperation::Clear>();
    if (!clear) return;
    Kind kind = Kind::clearDeferred;
    if (event.is<Event::ClearCommitted>()) {
        kind = Kind::clearCommitted;
        // A clear aimed at another surface leaves the display committed here in place.
        if (!clear->surfaceID ||
            (committedDisplay && text::canonicallyEquivalent(committedDisplay->displayPlan.surfaceID(), *clear->surfaceID))) {
            committedDisplay.reset();
        }
    } else if (event.is<Event::ClearRejected>()) {
        kind = Kind::clearRejected;
    }
    record({operationID, clear->opportunityID, clear->displayID, kind});
}

void AutocompletePhysicalDisplayLedger::record(AutocompletePhysicalDisplayResolution resolution) {
    recentResolutions.push_back(std::move(resolution));
    if (recentResolutions.size() > recentResolutionLimit) {
        recentResolutions.erase(recentResolutions.begin(),
                                recentResolutions.end() - static_cast<std::ptrdiff_t>(recentResolutionLimit));
    }
}

template class CaseVariant<
    AutocompletePhysicalDisplayEvent::ShowCommitted, AutocompletePhysicalDisplayEvent::ShowRejected,
    AutocompletePhysicalDisplayEvent::ShowDeferred, AutocompletePhysicalDisplayEvent::ClearCommitted,
    AutocompletePhysicalDisplayEvent::ClearRejected, AutocompletePhysicalDisplayEvent::ClearDeferred>;
template class CaseVariant<
    AutocompletePhysicalDisplayLedger::PendingOperation::Show,
    AutocompletePhysicalDisplayLedger::PendingOperation::Clear>;

}  // namespace corvaline
