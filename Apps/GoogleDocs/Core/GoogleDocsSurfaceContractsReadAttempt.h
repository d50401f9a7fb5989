#pragma once

// What a Docs read that must say why it failed hands back: the value, or a reason with whether
// the same surface may read successfully a moment later (retryable: the editor was not found
// yet, the cache was stale, the text was not readable yet) or cannot be served in its present
// state (definitive: an empty document, a selection that is not a caret, an unsupported caret
// position).

#include "Apps/GoogleDocs/Core/GoogleDocsComposeFacts.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvaline {

template <class Value>
struct GoogleDocsReadAttempt {
    struct Available {
        Value value;
        bool operator==(const Available&) const = default;
    };
    struct RetryableUnavailable {
        std::string reason;
        bool operator==(const RetryableUnavailable&) const = default;
    };
    struct DefinitiveUnavailable {
        std::string reason;
        bool operator==(const DefinitiveUnavailable&) const = default;
    };
    std::variant<Available, RetryableUnavailable, DefinitiveUnavailable> value;

    static GoogleDocsReadAttempt available(Value value) { return {Available{std::move(value)}}; }
    static GoogleDocsReadAttempt retryableUnavailable(std::string reason) {
        return {RetryableUnavailable{std::move(reason)}};
    }
    static GoogleDocsReadAttempt definitiveUnavailable(std::string reason) {
        return {DefinitiveUnavailable{std::move(reason)}};
    }

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    const Value* availableValue() const {
        const auto* available = as<Available>();
        return available ? &available->value : nullptr;
    }
    // None when available.
    std::optional<std::string> reason() const {
        if (const auto* retryable = as<RetryableUnavailable>()) return retryable->reason;
        if (const auto* definitive = as<DefinitiveUnavailable>()) return definitive->reason;
        return std::nullopt;
    }
    bool operator==(const GoogleDocsReadAttempt&) const = default;
};

using GoogleDocsSurfaceContractsReadAttempt = GoogleDocsReadAttempt<GoogleDocsSurfaceContractsRead>;
// The live facts read under the contracts read.
using GoogleDocsComposeFactsReadAttempt = GoogleDocsReadAttempt<GoogleDocsComposeFacts>;

// The suggestion read before its cache maintenance.
struct GoogleDocsSuggestionSurfaceReadAttempt {
    std::optional<GoogleDocsSuggestionSurfaceRead> read;
    bool invalidatesStructuralCandidate = false;
    std::optional<GoogleDocsTerminalBoundaryRejection> terminalBoundaryRejection;
    bool operator==(const GoogleDocsSuggestionSurfaceReadAttempt&) const = default;
};

// Keystrokes typed into the editor can be tracked as an input buffer for this surface.
struct GoogleDocsInputBufferTrackingProof {
    std::string surfaceID;
    bool operator==(const GoogleDocsInputBufferTrackingProof&) const = default;
};

}  // namespace corvaline
