#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What a surface-only refresh hands on to a full-context escalation after it applied a surface.
struct SurfaceOnlyFullContextEscalationContext {
    std::optional<SuggestionSurfaceState> previous;
    std::string originalReason;
    RuntimeAutocompleteRefreshPurpose originalPurpose;
    std::string fullContextRefreshReason;
    RuntimeAutocompleteRefreshPurpose fullContextRefreshPurpose;
    uint64_t fullContextReadRequestGenerationBeforeApply = 0;
    bool allowsEscalation = false;

    bool operator==(const SurfaceOnlyFullContextEscalationContext&) const = default;
};

// Whether a surface-only apply is followed by a full-context read, and why.
struct SurfaceOnlyFullContextEscalationDecision {
    enum class Kind { request,
                      skip };
    Kind kind = Kind::skip;
    std::string reason;

    static SurfaceOnlyFullContextEscalationDecision request(std::string reason);
    static SurfaceOnlyFullContextEscalationDecision skip(std::string reason);

    bool operator==(const SurfaceOnlyFullContextEscalationDecision&) const = default;
};

// How recovering a surface-only read that found no surface through a contracts read ended.
struct SurfaceOnlyContractRecoveryResult {
    struct HostTextMutationDeferred {
        std::optional<uint64_t> capturedGeneration;
        bool operator==(const HostTextMutationDeferred&) const = default;
    };
    struct ContractsUnavailable {
        bool operator==(const ContractsUnavailable&) const = default;
    };
    struct Abandoned {
        bool operator==(const Abandoned&) const = default;
    };
    struct Applied {
        bool operator==(const Applied&) const = default;
    };

    CaseVariant<HostTextMutationDeferred, ContractsUnavailable, Abandoned, Applied> value;

    static SurfaceOnlyContractRecoveryResult hostTextMutationDeferred(std::optional<uint64_t> capturedGeneration);
    static SurfaceOnlyContractRecoveryResult contractsUnavailable();
    static SurfaceOnlyContractRecoveryResult abandoned();
    static SurfaceOnlyContractRecoveryResult applied();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const SurfaceOnlyContractRecoveryResult&) const = default;
};
extern template class CaseVariant<
    SurfaceOnlyContractRecoveryResult::HostTextMutationDeferred,
    SurfaceOnlyContractRecoveryResult::ContractsUnavailable, SurfaceOnlyContractRecoveryResult::Abandoned,
    SurfaceOnlyContractRecoveryResult::Applied>;

}  // namespace corvaline
