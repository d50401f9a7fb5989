#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AutoComplete/Policy/AutocompleteCandidatePrefixAuthorization.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityRejectionReason.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/SharedText.h"

namespace corvaline {

// What the judgement rested on, for diagnostics: the reason names the checks and the evidence scope.
struct AutocompleteCandidateQualityEvidence {
    struct Accepted {
        std::string reason;
        bool operator==(const Accepted&) const = default;
    };
    struct Rejected {
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Accepted, Rejected, Unavailable> value;

    static AutocompleteCandidateQualityEvidence accepted(std::string reason);
    static AutocompleteCandidateQualityEvidence rejected(std::string reason);
    static AutocompleteCandidateQualityEvidence unavailable();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const AutocompleteCandidateQualityEvidence&) const = default;
};
extern template class CaseVariant<
    AutocompleteCandidateQualityEvidence::Accepted, AutocompleteCandidateQualityEvidence::Rejected,
    AutocompleteCandidateQualityEvidence::Unavailable>;

// The number of characters of a text, counted only when it is read: judging a continuation must not
// segment a whole document for a figure that only diagnostics show. Absent without a text. Two
// counts are equal when their numbers are; equal texts are known to be without counting.
class AutocompleteLazyCharacterCount final {
public:
    AutocompleteLazyCharacterCount() = default;
    AutocompleteLazyCharacterCount(std::nullopt_t) {}
    explicit AutocompleteLazyCharacterCount(SharedText text) : text_(std::move(text)) {}

    std::optional<int64_t> value() const;
    bool has_value() const { return text_.has_value(); }

    friend bool operator==(const AutocompleteLazyCharacterCount& a, const AutocompleteLazyCharacterCount& b);
    friend bool operator==(const AutocompleteLazyCharacterCount& a, std::optional<int64_t> b) { return a.value() == b; }
    friend bool operator==(const AutocompleteLazyCharacterCount& a, std::nullopt_t) { return !a.has_value(); }
    friend std::ostream& operator<<(std::ostream& stream, const AutocompleteLazyCharacterCount& count);

private:
    std::optional<SharedText> text_;
    mutable std::optional<int64_t> count_;
};

// The quality policy's verdict on one model continuation.
struct AutocompleteCandidateQualityEvaluation {
    struct Outcome {
        struct Accepted {
            std::string text;
            bool operator==(const Accepted&) const = default;
        };
        struct Rejected {
            AutocompleteCandidateQualityRejectionReason reason;
            bool operator==(const Rejected&) const = default;
        };
        CaseVariant<Accepted, Rejected> value;

        static Outcome accepted(std::string text);
        static Outcome rejected(AutocompleteCandidateQualityRejectionReason reason);
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Outcome&) const = default;
    };

    Outcome outcome;
    // The continuation passed in.
    std::string originalText{};
    // Accepted: the continuation; rejected: its inline-safe prefix.
    std::string inlineText{};
    AutocompleteCandidateQualityEvidence evidence;
    // Raw value of the scoped evidence's availability; absent without evidence.
    std::optional<std::string> evidenceScopeAvailability{};
    int64_t exactVisibleTokenFactCount = 0;
    int64_t exactHealingConstrainedTokenFactCount = 0;
    // Characters of the context's prompt and draft; absent without context.
    AutocompleteLazyCharacterCount contextPromptLength{};
    AutocompleteLazyCharacterCount contextDraftLength{};
    // The open authorization when accepted, the tainted one when rejected.
    AutocompleteCandidatePrefixAuthorization prefixAuthorization{};

    bool isAccepted() const { return outcome.is<Outcome::Accepted>(); }
    std::optional<AutocompleteCandidateQualityRejectionReason> rejectionReason() const {
        if (const auto* rejected = outcome.as<Outcome::Rejected>()) return rejected->reason;
        return std::nullopt;
    }

    bool operator==(const AutocompleteCandidateQualityEvaluation&) const = default;
};
extern template class CaseVariant<
    AutocompleteCandidateQualityEvaluation::Outcome::Accepted,
    AutocompleteCandidateQualityEvaluation::Outcome::Rejected>;

}  // namespace corvaline
