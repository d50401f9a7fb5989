#include "SuggestionHandoff/SuggestionRenderCommit.h"

#include <utility>

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

SuggestionRenderCommit::SuggestionRenderCommit(ShowHandler show, RejectionHandler reject,
                                               PlacementChangeHandler placementChanged, RefusalProbe refusesNow)
    : showHandler_(std::move(show)),
      rejectionHandler_(std::move(reject)),
      placementChangeHandler_(std::move(placementChanged)),
      refusesNow_(std::move(refusesNow)) {}

// The flag is set before any handler runs, so a call made from inside the
// handler already finds the commit consumed. The handlers leave the commit on
// first use: what they capture is released once the commit has acted, and a
// handler keeps running even if the commit is dropped meanwhile.
bool SuggestionRenderCommit::consume() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (wasConsumed_) {
        return false;
    }
    wasConsumed_ = true;
    return true;
}

std::optional<SuggestionRenderResult> SuggestionRenderCommit::refusalBeforeRead() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (wasConsumed_ || !refusesNow_ || !refusesNow_()) return std::nullopt;
    consume();
    (void)takeHandlers();
    return SuggestionRenderResult::cancelledBeforeCommit();
}

SuggestionRenderResult SuggestionRenderCommit::show(const SuggestionSurfaceState& renderedSurfaceProof,
                                                    const PhysicalShow& physicalShow,
                                                    const PhysicalClear& rollbackToEmpty) {
    if (!consume()) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    ShowHandler handler = takeHandlers().show;
    if (!handler) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    return handler(renderedSurfaceProof, physicalShow, rollbackToEmpty);
}

SuggestionRenderResult SuggestionRenderCommit::reject(const SuggestionRenderRejectionReason& reason,
                                                      const PhysicalClear& physicalClear) {
    if (!consume()) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    RejectionHandler handler = takeHandlers().reject;
    if (!handler) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    return handler(reason, physicalClear);
}

SuggestionRenderResult SuggestionRenderCommit::reportPlacementChange(const SuggestionSurfaceState& currentSurfaceProof,
                                                                     const PhysicalClear& physicalClear) {
    if (!consume()) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    PlacementChangeHandler handler = takeHandlers().placementChanged;
    if (!handler) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    return handler(currentSurfaceProof, physicalClear);
}

SuggestionRenderCommit::Handlers SuggestionRenderCommit::takeHandlers() {
    return Handlers{
        .show = std::exchange(showHandler_, nullptr),
        .reject = std::exchange(rejectionHandler_, nullptr),
        .placementChanged = std::exchange(placementChangeHandler_, nullptr),
    };
}

SuggestionClearCommit::SuggestionClearCommit(Handler handler) : handler_(std::move(handler)) {}

bool SuggestionClearCommit::perform(const PhysicalClear& physicalClear) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (wasConsumed_) {
        return false;
    }
    wasConsumed_ = true;
    Handler handler = std::exchange(handler_, nullptr);
    return handler ? handler(physicalClear) : false;
}

}  // namespace corvaline
