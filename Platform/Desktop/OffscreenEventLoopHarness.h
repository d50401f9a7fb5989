#pragma once

// Tests of real widgets on virtual time: alternates the toolkit's event processing (offscreen)
// with the test executor's ready work until both are idle, so that a key event sent to a
// widget, the tasks it starts and the redraws they cause all run before the test reads the
// result.
//
//     OffscreenEventLoopHarness harness(executor);
//     QApplication::sendEvent(field, &keyPress);
//     ASSERT_TRUE(harness.settle());
//
// Never advances virtual time; tests do that themselves. Main thread.

#include <cstddef>
#include <functional>

namespace corvaline {
class TestExecutor;
}

namespace corvaline::desktop {

class OffscreenEventLoopHarness final {
public:
    explicit OffscreenEventLoopHarness(TestExecutor& executor) : executor_(executor) {}

    // Rounds of toolkit events and ready jobs until a round finds neither; false when work
    // was still arriving after `maximumRounds`.
    bool settle(std::size_t maximumRounds = 1000);
    // Rounds until `condition` holds after a round; false when it never did.
    bool runUntil(const std::function<bool()>& condition, std::size_t maximumRounds = 1000);
    // The toolkit's posted and pending events, once.
    static void processToolkitEvents();

private:
    TestExecutor& executor_;
};

}  // namespace corvaline::desktop
