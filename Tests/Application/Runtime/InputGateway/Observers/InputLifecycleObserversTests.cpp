// The workspace observers and global monitors on the simulated desktop, and the once-a-second
// validator, on virtual time. The desktop's input dispatch thread is real; waits on it are
// bounded.

#include "Application/Runtime/InputGateway/Observers/InputLifecycleObservers.h"
#include "Application/Runtime/InputGateway/Observers/InputPeriodicValidator.h"
#include "Diagnostics/DiagnosticLogCapture.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

class InputLifecycleObserversTest : public ::testing::Test {
protected:
    InputLifecycleObserversTest() {
        desktop.reset();
        desktop.launch(desktop::RunningApplication{.processIdentifier = app, .bundleIdentifier = "com.apple.Notes"});
        desktop.activate(app);
        executor.runUntilIdle();
    }
    ~InputLifecycleObserversTest() override {
        observers->stop();
        EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        desktop.reset();
    }

    void start() {
        observers->start([this] { log.push_back("observed"); }, [this] { log.push_back("switch"); },
                         [this](std::optional<int64_t> number) { log.push_back("down " + std::to_string(number.value_or(-1))); },
                         [this](std::optional<int64_t> number) { log.push_back("drag " + std::to_string(number.value_or(-1))); },
                         [this](std::optional<int64_t> number) { log.push_back("up " + std::to_string(number.value_or(-1))); },
                         [this] { viewportUptimes.push_back((Clock::uptimeNanoseconds() - startedAt) / 1'000'000); });
    }
    void settle() {
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        executor.runUntilIdle();
    }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    const int32_t app = 360'001;
    std::shared_ptr<InputLifecycleObservers> observers = std::make_shared<InputLifecycleObservers>();
    std::vector<std::string> log;
    std::vector<uint64_t> viewportUptimes;
    uint64_t startedAt = Clock::uptimeNanoseconds();
};

TEST_F(InputLifecycleObserversTest, StartedTwiceOneSetRemainsAndStopRemovesIt) {
    start();
    start();
    EXPECT_TRUE(observers->isStarted());
    desktop.activate(app);
    executor.runUntilIdle();
    EXPECT_THAT(log, ElementsAre("observed", "switch"));

    // What the front app received, by mouse event number.
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {5, 5}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDragged, {6, 5}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseUp, {6, 5}));
    settle();
    ASSERT_EQ(log.size(), 5u);
    // Drags and pointer-ups are reported at once, pointer-downs on a later turn.
    const std::string number = log[2].substr(5);
    EXPECT_THAT(std::vector<std::string>(log.begin() + 2, log.end()),
                ElementsAre("drag " + number, "up " + number, "down " + number));

    observers->stop();
    EXPECT_FALSE(observers->isStarted());
    desktop.activate(app);
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {5, 5}));
    settle();
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(InputLifecycleObserversTest, ContinuousScrollingGivesALeadingCallbackPer80MillisecondsAndOneTrailing) {
    start();
    for (int step = 0; step < 20; ++step) {
        ASSERT_TRUE(SimulatedHIDSource::scroll({10, 10}, -1));
        settle();
        executor.advance(10ms);
    }
    executor.advance(200ms);
    EXPECT_THAT(viewportUptimes, ElementsAre(0, 80, 160, 270));

    // Screen changes re-read the surface too.
    desktop.setScreens(desktop.screens());
    executor.runUntilIdle();
    EXPECT_EQ(viewportUptimes.size(), 5u);
}

struct ValidatorHarness {
    TestExecutor executor;
    bool trusted = true;
    bool suspended = false;
    bool supported = true;
    std::vector<std::string> calls;
    std::shared_ptr<InputPeriodicValidator> validator = InputPeriodicValidator::make([this] { return trusted; });

    ValidatorHarness() {
        validator->start([this] { return suspended; }, [this] { calls.push_back("suspended"); },
                         [this] { calls.push_back("revoked"); }, [this] { calls.push_back("restored"); },
                         [this] { return supported; },
                         [this] {
                             calls.push_back("validate");
                             return supported = false;
                         },
                         [] { return std::optional<std::string>("com.example.editor"); });
    }
    ~ValidatorHarness() { validator->stop(); }
};

TEST(InputPeriodicValidator, ReportsATrustEdgeOnceAndMissesAFlickerWithinASecond) {
    ValidatorHarness harness;
    harness.suspended = true;
    harness.executor.advance(500ms);
    harness.trusted = false;
    harness.executor.advance(300ms);
    harness.trusted = true;
    harness.executor.advance(200ms);
    EXPECT_THAT(harness.calls, ElementsAre("suspended"));

    harness.trusted = false;
    harness.executor.advance(3s);
    EXPECT_THAT(harness.calls, ElementsAre("suspended", "revoked", "suspended", "suspended", "suspended"));
    harness.trusted = true;
    harness.executor.advance(1s);
    EXPECT_EQ(harness.calls.back(), "suspended");
    EXPECT_EQ(harness.calls[harness.calls.size() - 2], "restored");
}

TEST(InputPeriodicValidator, ValidatesTheFrontAppOnlyWhileInputRunsAndLogsEnteringAnUnsupportedAppOnce) {
    ValidatorHarness harness;
    DiagnosticLogCapture log;
    harness.executor.advance(3s);
    EXPECT_THAT(harness.calls, ElementsAre("validate", "validate", "validate"));
    EXPECT_THAT(log.lines(),
                ElementsAre("[Input] Validation entered unsupported app -> pass-through fast path [com.example.editor]"));

    harness.validator->stop();
    harness.executor.advance(3s);
    EXPECT_EQ(harness.calls.size(), 3u);
}

}  // namespace
}  // namespace corvaline
