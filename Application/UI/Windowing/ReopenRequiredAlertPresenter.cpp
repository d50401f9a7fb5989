#include "Application/UI/Windowing/ReopenRequiredAlertPresenter.h"

#include <cstddef>
#include <optional>

#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

desktop::Alert ReopenRequiredAlertPresenter::alert() {
    return desktop::Alert{
        .style = desktop::AlertStyle::critical,
        .messageText = "Corvaline Changed on Disk — Reopen Required",
        .informativeText =
            "Corvaline was replaced on disk while it was running, by an update or a new copy. Suggestions "
            "have stopped. Open Corvaline again to go on with the new version.",
        .buttons = {"Quit Corvaline"},
    };
}

Async<void> ReopenRequiredAlertPresenter::showReopenRequired() {
    // Every answer, and none, ends in the quit.
    (void)co_await desktop::runAlert(alert());
}

}  // namespace corvaline
