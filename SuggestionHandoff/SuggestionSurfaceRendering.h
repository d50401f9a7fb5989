#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionRenderCommit.h"
#include "SuggestionHandoff/SuggestionRenderResult.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Draws and removes ghost text over one app. The hand-off coordinator is the
// only caller, on the main thread; every operation may suspend while other
// main-thread work runs, and the physical change goes through the one-shot
// commit so that an overtaken operation cannot change the screen.
// Arguments are taken by value: they live in the coroutine's frame.
class SuggestionSurfaceRendering {
public:
    virtual ~SuggestionSurfaceRendering() = default;

    // Proves the render against the app (an app executor reads the field again
    // and resolves it with SuggestionRenderProofResolver), then calls exactly one
    // commit operation: show when the proof is ready, reportPlacementChange when
    // the placement moved, reject otherwise. Returns that operation's result.
    virtual Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                                 std::shared_ptr<SuggestionRenderCommit> commit) = 0;

    // Removes the plan's ghost text through the commit; returns what perform() returned.
    virtual Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) = 0;

    // Removes whatever is shown on that field (any field when absent), as clear does.
    virtual Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                        std::shared_ptr<SuggestionClearCommit> commit) = 0;
};

}  // namespace corvaline
