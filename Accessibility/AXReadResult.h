#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

// The three-way outcome of one accessibility read. `noValue` is a proven absence:
// the host answered that the element has no value for the attribute or does not
// support it. `failure` leaves the answer open: another error, a time-out, a success
// without a value, or a value of the wrong kind.
template <class T>
struct AXReadResult {
    struct Available {
        T value;
        bool operator==(const Available&) const = default;
    };
    struct NoValue {
        bool operator==(const NoValue&) const = default;
    };
    struct Failure {
        bool operator==(const Failure&) const = default;
    };
    std::variant<Available, NoValue, Failure> value;

    static AXReadResult available(T value) { return AXReadResult{Available{std::move(value)}}; }
    static AXReadResult noValue() { return AXReadResult{NoValue{}}; }
    static AXReadResult failure() { return AXReadResult{Failure{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    // The value when available, else absent.
    std::optional<T> availableValue() const& {
        if (const auto* available = as<Available>()) {
            return available->value;
        }
        return std::nullopt;
    }
    // The same, taking the value out of a result that is not kept.
    std::optional<T> availableValue() && {
        if (auto* available = std::get_if<Available>(&value)) {
            return std::move(available->value);
        }
        return std::nullopt;
    }
    bool operator==(const AXReadResult&) const = default;
};

template <class Element>
using AXChildrenReadResult = AXReadResult<std::vector<Element>>;
using AXStringReadResult = AXReadResult<std::string>;
using AXIntReadResult = AXReadResult<int64_t>;
using AXBoolReadResult = AXReadResult<bool>;

}  // namespace corvaline
