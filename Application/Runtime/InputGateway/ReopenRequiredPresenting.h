#pragma once

// Telling the person that the application's executable changed on disk and it must be opened
// again. The input controller awaits it after input has stopped and before it asks the
// application to quit, so the quit never comes unannounced. Main thread.

#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

class ReopenRequiredPresenting {
public:
    virtual ~ReopenRequiredPresenting() = default;
    // Ends once the person has answered, or the notice went away without an answer.
    virtual Async<void> showReopenRequired() = 0;
};

}  // namespace corvaline
