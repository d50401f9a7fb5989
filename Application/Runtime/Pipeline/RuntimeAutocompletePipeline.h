#pragma once

#include <functional>
#include <optional>

#include "Application/Runtime/Pipeline/RuntimeAutocompletePipelineMutationResult.h"
#include "Application/Runtime/Pipeline/RuntimeHostTextMutationCommitFence.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceContracts.h"
#include "Application/Runtime/Pipeline/StableWritingProjectionRefreshPolicy.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What the runtime coordinator hands a product's reads to, without knowing the product: a full
// read reaches it as RuntimeSurfaceContracts, the app's product read behind its interface, and the
// product makes the writing contract from it for its engine. Everything else the coordinator asks
// the engine itself (RuntimeAutocompleteEngine).
//
// Main thread only. Every `shouldApply` is a main-thread closure the implementation may ask
// several times whether its caller still wants the result applied.
class RuntimeAutocompletePipeline {
public:
    using Contracts = RuntimeSurfaceContracts;
    using ShouldApply = std::function<bool()>;

    virtual ~RuntimeAutocompletePipeline() = default;

    // A full read.
    virtual Async<RuntimeAutocompletePipelineMutationResult> update(
        Contracts contracts, std::optional<SuggestionInteraction> interaction,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
    // A surface-only read.
    virtual Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
};

}  // namespace corvaline
