#pragma once

// A projected surface proof the page no longer confirms, renewed by an authoritative read at the
// caret the page reports now, and what that attempt saw.

#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

enum class GoogleDocsProjectedProofRenewalCancellationReason { physicalInputFenceAdvanced,
                                                               textMutationFenceAdvanced };
std::string_view name(GoogleDocsProjectedProofRenewalCancellationReason reason);

struct GoogleDocsProjectedProofRenewalEvidence {
    std::string trigger = "reportedSelectionAnchorMismatch";
    GoogleDocsTextRange reportedSelectedRange;
    int64_t expectedReportedSelectionUTF16Location = 0;
    int64_t expectedSemanticEndUTF16Location = 0;
    // "unavailable", "verifiedAXDraftMismatch", "selectionProjectionAnchorMissing" or
    // "verifiedAXObservation".
    std::string authoritativeReadOutcome{};
    std::optional<bool> exactDraftMatch{};  // absent when nothing was read
    bool operator==(const GoogleDocsProjectedProofRenewalEvidence&) const = default;
};

struct GoogleDocsProjectedProofRenewalAttempt {
    struct Rejected {
        GoogleDocsProjectedProofRenewalEvidence evidence;
        bool operator==(const Rejected&) const = default;
    };
    struct Cancelled {
        GoogleDocsProjectedProofRenewalEvidence evidence;
        GoogleDocsProjectedProofRenewalCancellationReason reason;
        bool operator==(const Cancelled&) const = default;
    };
    struct Available {
        GoogleDocsSuggestionSurfaceRead read;
        GoogleDocsProjectedProofRenewalEvidence evidence;
        bool operator==(const Available&) const = default;
    };
    struct NotApplicable {
        bool operator==(const NotApplicable&) const = default;
    };
    CaseVariant<Rejected, Cancelled, Available, NotApplicable> value{NotApplicable{}};

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsProjectedProofRenewalAttempt&) const = default;
};
extern template class CaseVariant<
    GoogleDocsProjectedProofRenewalAttempt::Rejected, GoogleDocsProjectedProofRenewalAttempt::Cancelled,
    GoogleDocsProjectedProofRenewalAttempt::Available, GoogleDocsProjectedProofRenewalAttempt::NotApplicable>;

}  // namespace corvaline
