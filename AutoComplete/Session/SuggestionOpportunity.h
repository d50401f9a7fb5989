#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// The physical input that may show a suggestion.
struct SuggestionOpportunity {
    struct ID {
        // A UUID in its standard upper-case form.
        std::string rawValue;

        // A fresh random identifier.
        ID();
        explicit ID(std::string rawValue) : rawValue(std::move(rawValue)) {}

        bool operator==(const ID&) const = default;
    };

    ID id{};
    // System uptime of the input event.
    uint64_t physicalInputTimestampUptimeNanoseconds = 0;

    bool operator==(const SuggestionOpportunity&) const = default;
};

// What an active suggestion or a physical display operation belongs to: a physical input, or a
// value of the session's own opportunity counter.
struct AutocompleteOpportunityID {
    struct Physical {
        SuggestionOpportunity::ID id;
        bool operator==(const Physical&) const = default;
    };
    struct SessionGenerated {
        uint64_t value = 0;
        bool operator==(const SessionGenerated&) const = default;
    };
    CaseVariant<Physical, SessionGenerated> value;

    static AutocompleteOpportunityID physical(SuggestionOpportunity::ID id);
    static AutocompleteOpportunityID sessionGenerated(uint64_t value);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const AutocompleteOpportunityID&) const = default;
};
extern template class CaseVariant<
    AutocompleteOpportunityID::Physical, AutocompleteOpportunityID::SessionGenerated>;

}  // namespace corvaline

template <>
struct std::hash<corvaline::SuggestionOpportunity::ID> {
    std::size_t operator()(const corvaline::SuggestionOpportunity::ID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};
