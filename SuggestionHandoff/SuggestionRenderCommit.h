#pragma once

#include <functional>
#include <optional>

#include "Platform/Core/Concurrency/UniqueFunction.h"

#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"
#include "SuggestionHandoff/SuggestionRenderResult.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The one-shot hand-over of a render's physical change from an executor to the
// coordinator. The first operation consumes it; every later one (including one
// made from inside a handler) is answered cancelledBeforeCommit without calling
// the handler or the executor's closures. Main thread only.
class SuggestionRenderCommit final {
public:
    // Draws the ghost text; returns whether it is now visible.
    using PhysicalShow = std::function<bool()>;
    // Removes what PhysicalShow drew, or any ghost text still shown for the plan.
    using PhysicalClear = std::function<void()>;
    // Handlers run at most once and are never copied.
    using ShowHandler = UniqueFunction<SuggestionRenderResult(const SuggestionSurfaceState& renderedSurfaceProof,
                                                              const PhysicalShow& physicalShow,
                                                              const PhysicalClear& rollbackToEmpty)>;
    using RejectionHandler =
        UniqueFunction<SuggestionRenderResult(const SuggestionRenderRejectionReason& reason,
                                              const PhysicalClear& physicalClear)>;
    using PlacementChangeHandler = UniqueFunction<SuggestionRenderResult(
        const SuggestionSurfaceState& currentSurfaceProof, const PhysicalClear& physicalClear)>;

    // Whether no change of the screen could be committed now, whatever the executor would find.
    using RefusalProbe = std::function<bool()>;

    SuggestionRenderCommit(ShowHandler show, RejectionHandler reject, PlacementChangeHandler placementChanged,
                           RefusalProbe refusesNow = nullptr);

    SuggestionRenderCommit(const SuggestionRenderCommit&) = delete;
    SuggestionRenderCommit& operator=(const SuggestionRenderCommit&) = delete;

    bool wasConsumed() const { return wasConsumed_; }

    // Asked by an executor before it reads the surface for its draw: while the coordinator knows
    // that every commit would be refused now (a typed key is still in flight), the commit is
    // consumed and the answer is the one any commit would get, cancelledBeforeCommit, so nothing
    // is read for a draw that cannot land. Absent otherwise, and the commit is left as it was.
    std::optional<SuggestionRenderResult> refusalBeforeRead();

    SuggestionRenderResult show(const SuggestionSurfaceState& renderedSurfaceProof, const PhysicalShow& physicalShow,
                                const PhysicalClear& rollbackToEmpty);
    SuggestionRenderResult reject(const SuggestionRenderRejectionReason& reason, const PhysicalClear& physicalClear);
    SuggestionRenderResult reportPlacementChange(const SuggestionSurfaceState& currentSurfaceProof,
                                                 const PhysicalClear& physicalClear);

private:
    struct Handlers {
        ShowHandler show;
        RejectionHandler reject;
        PlacementChangeHandler placementChanged;
    };
    bool consume();
    Handlers takeHandlers();

    bool wasConsumed_ = false;
    ShowHandler showHandler_;
    RejectionHandler rejectionHandler_;
    PlacementChangeHandler placementChangeHandler_;
    RefusalProbe refusesNow_;
};

// The one-shot hand-over of a clear's physical change; a consumed commit answers false.
class SuggestionClearCommit final {
public:
    using PhysicalClear = std::function<void()>;
    using Handler = UniqueFunction<bool(const PhysicalClear& physicalClear)>;

    explicit SuggestionClearCommit(Handler handler);

    SuggestionClearCommit(const SuggestionClearCommit&) = delete;
    SuggestionClearCommit& operator=(const SuggestionClearCommit&) = delete;

    bool wasConsumed() const { return wasConsumed_; }

    bool perform(const PhysicalClear& physicalClear);

private:
    bool wasConsumed_ = false;
    Handler handler_;
};

}  // namespace corvaline
