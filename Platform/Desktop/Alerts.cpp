#include "Platform/Desktop/Alerts.h"

#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline::desktop {

Async<std::optional<size_t>> runAlert(Alert alert) {
    auto present = [&alert](Continuation<std::optional<size_t>> answer) {
        SimulatedDesktop::shared().presentAlert(std::move(alert), std::move(answer));
    };
    co_return co_await withContinuation<std::optional<size_t>>(present);
}

}  // namespace corvaline::desktop
