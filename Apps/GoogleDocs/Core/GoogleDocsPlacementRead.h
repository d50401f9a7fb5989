#pragma once

// What a host's placement read gives the reading core: the extraction, or why there is none and
// whether the cached editor candidate must be discovered again.

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "Platform/Core/CaseVariant.h"

#include <variant>

namespace corvaline {

struct GoogleDocsPlacementRead {
    struct Ready {
        GoogleDocsPlacementExtraction extraction;
        bool operator==(const Ready&) const = default;
    };
    // A later read may succeed.
    struct RetryableUnavailable {
        bool invalidatesStructuralCandidate = false;
        bool operator==(const RetryableUnavailable&) const = default;
    };
    // This set-up is not placed, however often it is read.
    struct DefinitiveUnavailable {
        bool invalidatesStructuralCandidate = false;
        bool operator==(const DefinitiveUnavailable&) const = default;
    };
    CaseVariant<Ready, RetryableUnavailable, DefinitiveUnavailable> value{RetryableUnavailable{}};

    static GoogleDocsPlacementRead ready(GoogleDocsPlacementExtraction extraction);
    static GoogleDocsPlacementRead retryableUnavailable(bool invalidatesStructuralCandidate);
    static GoogleDocsPlacementRead definitiveUnavailable(bool invalidatesStructuralCandidate);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    const GoogleDocsPlacementExtraction* extraction() const {
        const auto* ready = as<Ready>();
        return ready ? &ready->extraction : nullptr;
    }
    bool invalidatesStructuralCandidate() const {
        if (const auto* retryable = as<RetryableUnavailable>()) return retryable->invalidatesStructuralCandidate;
        if (const auto* definitive = as<DefinitiveUnavailable>()) return definitive->invalidatesStructuralCandidate;
        return false;
    }
    bool operator==(const GoogleDocsPlacementRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsPlacementRead::Ready, GoogleDocsPlacementRead::RetryableUnavailable,
    GoogleDocsPlacementRead::DefinitiveUnavailable>;

}  // namespace corvaline
