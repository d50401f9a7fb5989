#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// One physical show or clear, as issued by the session.
struct AutocompleteDisplayOperationID {
    uint64_t rawValue = 0;

    auto operator<=>(const AutocompleteDisplayOperationID&) const = default;
};

enum class AutocompletePhysicalDisplayResolutionKind {
    showCommitted,
    showRejected,
    showDeferred,
    clearCommitted,
    clearRejected,
    clearDeferred,
};

std::string_view name(AutocompletePhysicalDisplayResolutionKind kind);

// How one operation ended.
struct AutocompletePhysicalDisplayResolution {
    AutocompleteDisplayOperationID operationID;
    std::optional<AutocompleteOpportunityID> opportunityID{};
    std::optional<uint64_t> displayID{};
    AutocompletePhysicalDisplayResolutionKind kind = AutocompletePhysicalDisplayResolutionKind::showCommitted;

    bool operator==(const AutocompletePhysicalDisplayResolution&) const = default;
};

// The owner's report of how a physical operation ended.
struct AutocompletePhysicalDisplayEvent {
    struct ShowCommitted {
        AutocompleteDisplayOperationID operationID;
        SuggestionDisplayPlan displayPlan;
        SuggestionSurfaceState renderedSurfaceProof;
        bool operator==(const ShowCommitted&) const = default;
    };
    struct ShowRejected {
        AutocompleteDisplayOperationID operationID;
        uint64_t displayID = 0;
        bool operator==(const ShowRejected&) const = default;
    };
    struct ShowDeferred {
        AutocompleteDisplayOperationID operationID;
        uint64_t displayID = 0;
        bool operator==(const ShowDeferred&) const = default;
    };
    struct ClearCommitted {
        AutocompleteDisplayOperationID operationID;
        bool operator==(const ClearCommitted&) const = default;
    };
    struct ClearRejected {
        AutocompleteDisplayOperationID operationID;
        bool operator==(const ClearRejected&) const = default;
    };
    struct ClearDeferred {
        AutocompleteDisplayOperationID operationID;
        bool operator==(const ClearDeferred&) const = default;
    };
    CaseVariant<ShowCommitted, ShowRejected, ShowDeferred, ClearCommitted, ClearRejected, ClearDeferred> value;

    static AutocompletePhysicalDisplayEvent showCommitted(AutocompleteDisplayOperationID operationID,
                                                          SuggestionDisplayPlan displayPlan,
                                                          SuggestionSurfaceState renderedSurfaceProof);
    static AutocompletePhysicalDisplayEvent showRejected(AutocompleteDisplayOperationID operationID, uint64_t displayID);
    static AutocompletePhysicalDisplayEvent showDeferred(AutocompleteDisplayOperationID operationID, uint64_t displayID);
    static AutocompletePhysicalDisplayEvent clearCommitted(AutocompleteDisplayOperationID operationID);
    static AutocompletePhysicalDisplayEvent clearRejected(AutocompleteDisplayOperationID operationID);
    static AutocompletePhysicalDisplayEvent clearDeferred(AutocompleteDisplayOperationID operationID);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    AutocompleteDisplayOperationID operationID() const;

    bool operator==(const AutocompletePhysicalDisplayEvent&) const = default;
};
extern template class CaseVariant<
    AutocompletePhysicalDisplayEvent::ShowCommitted, AutocompletePhysicalDisplayEvent::ShowRejected,
    AutocompletePhysicalDisplayEvent::ShowDeferred, AutocompletePhysicalDisplayEvent::ClearCommitted,
    AutocompletePhysicalDisplayEvent::ClearRejected, AutocompletePhysicalDisplayEvent::ClearDeferred>;

// The read-only view of the ledger handed to the owner.
struct AutocompletePhysicalDisplayLedgerSnapshot {
    std::optional<SuggestionDisplayPlan> committedDisplayPlan{};
    std::optional<SuggestionSurfaceState> committedSurfaceProof{};
    std::optional<AutocompleteOpportunityID> committedOpportunityID{};
    int64_t pendingOperationCount = 0;
    std::vector<AutocompletePhysicalDisplayResolution> recentResolutions{};

    bool operator==(const AutocompletePhysicalDisplayLedgerSnapshot&) const = default;
};

// The session's score of the physical side: which shows and clears are outstanding, which plan is
// known to be on screen, and how the latest operations ended. It decides nothing; reports that do
// not fit the operation they name are absorbed without a trace.
struct AutocompletePhysicalDisplayLedger {
    struct PendingOperation {
        struct Show {
            AutocompleteOpportunityID opportunityID;
            SuggestionDisplayPlan displayPlan;
            SuggestionSurfaceState requestedSurfaceProof;
            bool operator==(const Show&) const = default;
        };
        // The opportunity and display the clear was expected to remove, and the surface it targets.
        struct Clear {
            std::optional<AutocompleteOpportunityID> opportunityID{};
            std::optional<uint64_t> displayID{};
            std::optional<std::string> surfaceID{};
            bool operator==(const Clear&) const = default;
        };
        CaseVariant<Show, Clear> value;

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const PendingOperation&) const = default;
    };

    struct CommittedDisplay {
        AutocompleteOpportunityID opportunityID;
        SuggestionDisplayPlan displayPlan;
        // The surface as rendered.
        SuggestionSurfaceState surfaceProof;
        bool operator==(const CommittedDisplay&) const = default;
    };

    static constexpr std::size_t recentResolutionLimit = 16;

    // One entry per operation begun and not yet resolved; the owner resolves every operation it begins.
    std::map<AutocompleteDisplayOperationID, PendingOperation> pendingOperations{};
    std::optional<CommittedDisplay> committedDisplay{};
    // Oldest first.
    std::vector<AutocompletePhysicalDisplayResolution> recentResolutions{};

    AutocompletePhysicalDisplayLedgerSnapshot snapshot() const;

    // Records a show, replacing any entry with the same identifier.
    void beginShow(AutocompleteDisplayOperationID operationID, AutocompleteOpportunityID opportunityID,
                   SuggestionDisplayPlan displayPlan, SuggestionSurfaceState requestedSurfaceProof);
    // Records a clear of the committed display, or, when it names another surface (or nothing is
    // committed), a clear without an expected display.
    void beginClear(AutocompleteDisplayOperationID operationID, std::optional<std::string> surfaceID);
    // Resolves the operation the event names.
    void receive(const AutocompletePhysicalDisplayEvent& event);

    bool operator==(const AutocompletePhysicalDisplayLedger&) const = default;

private:
    void record(AutocompletePhysicalDisplayResolution resolution);
};
extern template class CaseVariant<
    AutocompletePhysicalDisplayLedger::PendingOperation::Show,
    AutocompletePhysicalDisplayLedger::PendingOperation::Clear>;

}  // namespace corvaline
