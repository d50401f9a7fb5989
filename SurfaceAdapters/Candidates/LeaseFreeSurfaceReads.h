#pragma once

// The reads every surface adapter offers over any reader, without a lease or a kept observation:
// each call finds the field and reads it afresh. Main thread.
//
// An app's steps give, besides what `LeasedSurfaceReader` asks of them:
//
//     using Scope                               what a read takes of the field's surroundings
//     surfaceRead(), productRead()              the scope of a surface read (it leaves the context
//                                               unread) and of a full read
//     leaseFreeFacts(root, revisionId, reader, scope)   the facts of one read
//     contracts(facts), suggestionSurfaceState(facts)

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace corvaline {

template <class Steps>
class LeaseFreeSurfaceReads {
public:
    using Reader = AXReading<AXUIElement>;
    using Facts = typename Steps::Facts;
    using Product = typename Steps::Product;
    using Scope = typename Steps::Scope;
    using Contracts = SurfaceContracts<Product>;

    // A full read and the contracts made of it.
    struct ContractsRead {
        Facts facts;
        SurfaceContracts<Product> contracts;
    };

    LeaseFreeSurfaceReads() = default;
    explicit LeaseFreeSurfaceReads(Steps steps) : steps_(std::move(steps)) {}

    std::optional<SurfaceContracts<Product>> surfaceContracts(const std::optional<AXUIElement>& root,
                                                              uint64_t revisionId, const Reader& reader) const;

    std::optional<Product> surfaceProductContract(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader) const;

    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId, const Reader& reader) const;

    // What a validation snapshot is made of.
    std::optional<ContractsRead> contractsRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader) const;

    // The facts of one read in the given scope.
    std::optional<Facts> facts(const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
                               const Scope& scope) const;

    // The contracts the steps make of facts read before.
    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts) { return Steps::contracts(facts); }

    const Steps& steps() const { return steps_; }

private:
    Steps steps_{};
};

// The reads are defined outside the class, so that they are not inline: where an app's adapter
// declares its reader `extern template class`, the sources that call the adapter do not compile
// the reads again (g++ compiles an inline member wherever it is used when it optimizes, the
// declaration notwithstanding); the adapter's own source compiles them once.

template <class Steps>
auto LeaseFreeSurfaceReads<Steps>::surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                    const Reader& reader) const
    -> std::optional<SurfaceContracts<Product>> {
    const auto facts = steps_.leaseFreeFacts(root, revisionId, reader, steps_.productRead());
    if (!facts) return std::nullopt;
    return steps_.contracts(*facts);
}

template <class Steps>
auto LeaseFreeSurfaceReads<Steps>::surfaceProductContract(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                          const Reader& reader) const -> std::optional<Product> {
    auto read = surfaceContracts(root, revisionId, reader);
    if (!read) return std::nullopt;
    return std::move(read->product);
}

template <class Steps>
std::optional<SuggestionSurfaceState> LeaseFreeSurfaceReads<Steps>::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto facts = steps_.leaseFreeFacts(root, revisionId, reader, steps_.surfaceRead());
    if (!facts) return std::nullopt;
    return steps_.suggestionSurfaceState(*facts);
}

template <class Steps>
auto LeaseFreeSurfaceReads<Steps>::contractsRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                 const Reader& reader) const -> std::optional<ContractsRead> {
    auto facts = steps_.leaseFreeFacts(root, revisionId, reader, steps_.productRead());
    if (!facts) return std::nullopt;
    auto contracts = steps_.contracts(*facts);
    if (!contracts) return std::nullopt;
    return ContractsRead{.facts = std::move(*facts), .contracts = std::move(*contracts)};
}

template <class Steps>
auto LeaseFreeSurfaceReads<Steps>::facts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                         const Reader& reader, const Scope& scope) const -> std::optional<Facts> {
    return steps_.leaseFreeFacts(root, revisionId, reader, scope);
}

}  // namespace corvaline
