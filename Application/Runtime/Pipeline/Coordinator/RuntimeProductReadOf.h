#pragma once

// One app's product read: its surface product contract `C` as the surface adapter read it, and
// the app's diagnostic fields for it. Made where the app's typed surface read meets the runtime
// (the app's reader and its tests), with runtimeSurfaceContracts(); everything past that point
// holds a RuntimeSurfaceContracts.
//
//     RuntimeSurfaceContracts contracts =
//         runtimeSurfaceContracts(surfaceAdapter.surfaceContracts(root, revisionId), &fieldsOf);

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"

namespace corvaline {

template <class C>
class RuntimeProductReadOf final : public RuntimeProductRead {
public:
    using FieldsOf = Fields (*)(const C& product, const SuggestionSurfaceState& surface);

    RuntimeProductReadOf(C contract, const SuggestionSurfaceState& surface, FieldsOf fields)
        : contract_(std::move(contract)), fields_(fields) {
        if constexpr (requires { contract_.surfaceID; contract_.revisionId; }) {
            surfaceID_ = contract_.surfaceID;
            revisionId_ = contract_.revisionId;
        } else {
            surfaceID_ = surface.surfaceID;
            revisionId_ = surface.revisionId;
        }
    }

    const C& contract() const { return contract_; }

    const std::string& surfaceID() const override { return surfaceID_; }
    uint64_t revisionId() const override { return revisionId_; }
    Fields diagnosticFields(const SuggestionSurfaceState& surface) const override {
        return fields_ ? fields_(contract_, surface) : Fields{};
    }
    bool equals(const RuntimeProductRead& other) const override {
        const C* theirs = other.as<C>();
        return theirs && *theirs == contract_;
    }

private:
    C contract_;
    FieldsOf fields_;
    std::string surfaceID_;
    uint64_t revisionId_ = 0;
};

// The diagnostic fields most apps give a read: the product's own, as `Diagnostics::productFields`
// gives them, then the surface's under the keys the product's fields lack.
//
//     runtimeSurfaceContracts(contracts, &productThenSurfaceFields<NotesPipelineDiagnostics, NotesSurfaceProductContract>)
template <class Diagnostics, class C>
RuntimeProductRead::Fields productThenSurfaceFields(const C& product, const SuggestionSurfaceState& surface) {
    return RuntimePipelineDiagnostics::merged(Diagnostics::productFields(product),
                                              RuntimePipelineDiagnostics::surfaceFields(surface));
}

template <class C>
RuntimeSurfaceContracts runtimeSurfaceContracts(SurfaceContracts<C> contracts,
                                                typename RuntimeProductReadOf<C>::FieldsOf fields = nullptr) {
    auto product = std::make_shared<const RuntimeProductReadOf<C>>(std::move(contracts.product), contracts.suggestionSurface, fields);
    return RuntimeSurfaceContracts{.product = std::move(product), .suggestionSurface = std::move(contracts.suggestionSurface)};
}

template <class C>
std::optional<RuntimeSurfaceContracts> runtimeSurfaceContracts(std::optional<SurfaceContracts<C>> contracts,
                                                               typename RuntimeProductReadOf<C>::FieldsOf fields = nullptr) {
    if (!contracts) return std::nullopt;
    return runtimeSurfaceContracts(std::move(*contracts), fields);
}

// The app's own contract in a read its own reader made. Only the app's pieces call it, on reads
// their reader boxed: another app's read here is a wiring fault, and the process stops rather than
// prompt with a context it cannot read.
template <class C>
const C& productContract(const RuntimeSurfaceContracts& contracts) {
    const C* contract = contracts.product ? contracts.product->template as<C>() : nullptr;
    if (!contract) {
        std::fputs("corvaline: a product read reached another app's product\n", stderr);
        std::abort();
    }
    return *contract;
}

}  // namespace corvaline
