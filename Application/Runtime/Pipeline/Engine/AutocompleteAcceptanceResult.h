#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Why a Tab acceptance typed nothing, or what it did before it failed.
class AutocompleteAcceptanceRejection {
public:
    AutocompleteAcceptanceRejection(std::string reason, std::optional<bool> injectionAttempted,
                                    std::optional<bool> injectionPosted, bool retainedVisibleAcceptance)
        : reason_(std::move(reason)),
          injectionAttempted_(injectionAttempted),
          injectionPosted_(injectionPosted),
          retainedVisibleAcceptance_(retainedVisibleAcceptance) {}

    const std::string& reason() const { return reason_; }
    // Whether the injector started writing; absent when no injection was prepared.
    const std::optional<bool>& injectionAttempted() const { return injectionAttempted_; }
    // Whether keyboard events or a paste reached the app; absent when no injection was prepared.
    const std::optional<bool>& injectionPosted() const { return injectionPosted_; }
    // Whether the suggestion on screen can still be accepted exactly as shown.
    bool retainedVisibleAcceptance() const { return retainedVisibleAcceptance_; }

    bool operator==(const AutocompleteAcceptanceRejection&) const = default;

private:
    std::string reason_;
    std::optional<bool> injectionAttempted_;
    std::optional<bool> injectionPosted_;
    bool retainedVisibleAcceptance_;
};

// What one Tab acceptance came to.
struct AutocompleteAcceptanceResult {
    struct Accepted {
        // The text that was typed.
        std::string acceptedText;
        // The field as it is expected to read now.
        SuggestionSurfaceState surface;
        bool operator==(const Accepted&) const = default;
    };
    struct Rejected {
        AutocompleteAcceptanceRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Accepted, Rejected> value;

    static AutocompleteAcceptanceResult accepted(std::string acceptedText, SuggestionSurfaceState surface);
    static AutocompleteAcceptanceResult rejected(AutocompleteAcceptanceRejection rejection);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    const AutocompleteAcceptanceRejection* rejection() const {
        const Rejected* rejected = as<Rejected>();
        return rejected ? &rejected->rejection : nullptr;
    }

    bool operator==(const AutocompleteAcceptanceResult&) const = default;
};
extern template class CaseVariant<
    AutocompleteAcceptanceResult::Accepted, AutocompleteAcceptanceResult::Rejected>;

}  // namespace corvaline
