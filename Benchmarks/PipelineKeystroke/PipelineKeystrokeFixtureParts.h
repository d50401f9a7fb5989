#pragma once

// What a Fixture holds, shared by the two sources that build it (PipelineKeystrokeFixture.cpp)
// and drive it (PipelineKeystrokeFixture+Interactions.cpp), so that each compiles a part of the
// coroutines over the pipeline's header.

#include <memory>
#include <optional>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixture.h"

namespace corvaline::benchmarks::pipeline_keystroke {

struct Fixture::Parts {
    Parts();

    TypingOutput output;
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator;
    std::shared_ptr<AutocompletePipeline> pipeline;

    // What the timed interactions start from: the field before the keystroke, the keystroke
    // itself and the token of the Tab.
    SuggestionSurfaceState before;
    SuggestionInteraction keystroke;
    std::optional<SuggestionAcceptanceToken> token;
};

}  // namespace corvaline::benchmarks::pipeline_keystroke
