#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "AutoComplete/Policy/AutocompleteCandidateQualityRejectionReason.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityRule.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// How many leading bytes of a candidate may be shown now. Counts are UTF-8 bytes; the logical
// candidate is the text already offered in this suggestion followed by the new continuation.
struct AutocompleteCandidatePrefixAuthorization {
    // Why showing stops before the end; the unsafe range runs from the first unauthorized byte to
    // the end of the logical candidate.
    struct Limit {
        struct OpenRisk {
            AutocompleteCandidateQualityRule rule;
            AutocompleteUTF8Text::Range unsafeUTF8Range;
            bool operator==(const OpenRisk&) const = default;
        };
        struct Tainted {
            AutocompleteCandidateQualityRejectionReason reason;
            AutocompleteUTF8Text::Range unsafeUTF8Range;
            bool operator==(const Tainted&) const = default;
        };
        CaseVariant<OpenRisk, Tainted> value;

        static Limit openRisk(AutocompleteCandidateQualityRule rule, AutocompleteUTF8Text::Range unsafeUTF8Range);
        static Limit tainted(AutocompleteCandidateQualityRejectionReason reason, AutocompleteUTF8Text::Range unsafeUTF8Range);
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        AutocompleteUTF8Text::Range unsafeUTF8Range() const {
            return std::visit([](const auto& limit) { return limit.unsafeUTF8Range; }, value);
        }
        bool operator==(const Limit&) const = default;
    };

    // Bytes of the new continuation itself that may be shown.
    int64_t safeUTF8Count = 0;
    // Bytes of the logical candidate that may be shown.
    int64_t absoluteSafeUTF8Count = 0;
    // Where the new continuation lies in the logical candidate.
    AutocompleteUTF8Text::Range currentUTF8Range{};
    int64_t logicalContinuationUTF8Count = 0;
    // Absent when every byte is authorized.
    std::optional<Limit> limit{};

    bool operator==(const AutocompleteCandidatePrefixAuthorization&) const = default;
};
extern template class CaseVariant<
    AutocompleteCandidatePrefixAuthorization::Limit::OpenRisk,
    AutocompleteCandidatePrefixAuthorization::Limit::Tainted>;

}  // namespace corvaline
