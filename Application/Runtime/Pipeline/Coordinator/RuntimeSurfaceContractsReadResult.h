#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContracts.h"
#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// What a full read of an app's focused field came to: the contracts, or why there are none and
// whether a first surface acquisition may try again.
struct RuntimeSurfaceContractsReadResult {
    struct Available {
        RuntimeSurfaceContracts contracts;
        bool operator==(const Available&) const = default;
    };
    struct Unavailable {
        bool allowsFirstSurfaceAcquisitionRetry = false;
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };

    CaseVariant<Available, Unavailable> value;

    static RuntimeSurfaceContractsReadResult available(RuntimeSurfaceContracts contracts);
    static RuntimeSurfaceContractsReadResult unavailable(bool allowsFirstSurfaceAcquisitionRetry, std::string reason);
    // A read that brings back contracts or nothing, on the main thread or off it; nothing lets a
    // first surface acquisition try again.
    static RuntimeSurfaceContractsReadResult ofSynchronousRead(std::optional<RuntimeSurfaceContracts> contracts);
    static RuntimeSurfaceContractsReadResult ofAsynchronousRead(std::optional<RuntimeSurfaceContracts> contracts);

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const RuntimeSurfaceContractsReadResult&) const = default;
};
extern template class CaseVariant<
    RuntimeSurfaceContractsReadResult::Available, RuntimeSurfaceContractsReadResult::Unavailable>;

}  // namespace corvaline
