#include "Platform/Desktop/Alerts.h"

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Desktop/AlertWindows.h"
#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline::desktop {

Async<std::optional<size_t>> runAlert(Alert alert) {
    // The window shows the alert while it waits; a scripted answer shows nothing.
    std::shared_ptr<void> window;
    auto present = [&alert, &window](Continuation<std::optional<size_t>> answer) {
        auto& desktop = SimulatedDesktop::shared();
        const size_t waitingBefore = desktop.waitingAlertCount();
        const Alert shown = alert;
        desktop.presentAlert(std::move(alert), std::move(answer));
        if (desktop.waitingAlertCount() > waitingBefore) window = showAlertWindow(shown);
    };
    const std::optional<size_t> answer = co_await withContinuation<std::optional<size_t>>(present);
    window.reset();
    co_return answer;
}

}  // namespace corvaline::desktop
