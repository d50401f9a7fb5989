#pragma once

// The alert that says the application's executable changed on disk: suggestions have stopped,
// and the application quits once the person has read it. Its one button quits; the answer is
// awaited, nothing runs a nested loop.

#include "Application/Runtime/InputGateway/ReopenRequiredPresenting.h"
#include "Platform/Desktop/Alerts.h"

namespace corvaline {

class ReopenRequiredAlertPresenter final : public ReopenRequiredPresenting {
public:
    static desktop::Alert alert();

    Async<void> showReopenRequired() override;
};

}  // namespace corvaline
