#include "InputEvents/Implementation/InputEventAccessProbe.h"

#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/EventServices/ApplicationBundle.h"

#include "Tests/InputEvents/Implementation/TapTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using eventservices::ApplicationBundle;
using eventservices::SimulatedEventHost;
using testing::Gate;
using testing::waitLimit;
using Failure = InputEventAccessProbeFailure;
using Report = InputEventAccessProbeReport;

TEST(InputEventAccessProbeReport, IsAvailableOnlyWithBothFlagsAndNoFailure) {
    EXPECT_TRUE(Report::available().isAvailable());
    EXPECT_EQ(Report::available(), (Report{.canCreateDefaultEventTap = true, .canPostEvents = true, .failure = std::nullopt}));
    Report timedOut{.canCreateDefaultEventTap = true, .canPostEvents = true, .failure = Failure::eventTapCleanupTimedOut};
    EXPECT_FALSE(timedOut.isAvailable());
    EXPECT_NE(timedOut, Report::available());
    EXPECT_FALSE((Report{.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = std::nullopt}).isAvailable());
    EXPECT_NE((Report{.canCreateDefaultEventTap = true, .canPostEvents = false, .failure = std::nullopt}),
              Report::available());

    for (auto failure : {Failure::eventPostAccessDenied, Failure::processImageChanged, Failure::eventTapCreationFailed,
                         Failure::eventTapCleanupTimedOut}) {
        EXPECT_EQ(inputEventAccessProbeFailure(rawValue(failure)), failure);
    }
    EXPECT_EQ(rawValue(Failure::eventTapCleanupTimedOut), "eventTapCleanupTimedOut");
    EXPECT_FALSE(inputEventAccessProbeFailure("eventTapcreationFailed"));
    EXPECT_FALSE(inputEventAccessProbeFailure(""));
}

class InputEventAccessProbeTest : public testing::TapTest {
protected:
    ~InputEventAccessProbeTest() override { stall->open(); }

    std::shared_ptr<Gate> stall = std::make_shared<Gate>();
};

TEST_F(InputEventAccessProbeTest, ReportsEachWayATrialTapCanFail) {
    // Only the wait a case means to run out is short; every hand-shake that must succeed gets
    // the full bound, so a slow thread start does not turn into a failed trial.
    static constexpr InputTapBridgeTimeouts patient{
        .tapThreadReady = waitLimit, .tapThreadStop = waitLimit, .tapRecovery = waitLimit, .callbackQuiescence = waitLimit};
    struct Case {
        const char* situation;
        std::function<void()> arrange;
        Report expected;
        // A tap that could not be undone keeps its context, and the state with it, for good.
        bool quarantines = false;
        InputTapBridgeTimeouts timeouts = patient;
    };
    const std::vector<Case> cases{
        {"everything allowed", [] {}, Report::available()},
        {"posting denied", [this] { access = false; }, {.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = Failure::eventPostAccessDenied}},
        {"image changed", [this] { imageValid = false; }, {.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = Failure::processImageChanged}},
        {"tap refused", [this] { system.setRefusesTapCreation(true); }, {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = Failure::eventTapCreationFailed}},
        {"listening not allowed", [] { SimulatedEventHost::shared().setListenEventAccess(false); }, {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = Failure::eventTapCreationFailed}},
        {"thread never ready",
         [this] { system.setRunLoopSourceAddHook([stall = stall](RunLoopThread&) { stall->waitFor(); }); },
         {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = Failure::eventTapCreationFailed},
         true,
         {.tapThreadReady = 100ms, .tapThreadStop = 100ms, .tapRecovery = waitLimit, .callbackQuiescence = waitLimit}},
        // The thread gets going, then is kept busy: the stop request cannot run in time.
        {"thread stays busy",
         [this] {
             system.setRunLoopSourceAddHook([stall = stall](RunLoopThread& thread) {
                 thread.perform([stall] { stall->waitFor(); });
             });
         },
         {.canCreateDefaultEventTap = true, .canPostEvents = true, .failure = Failure::eventTapCleanupTimedOut},
         true,
         {.tapThreadReady = waitLimit, .tapThreadStop = 100ms, .tapRecovery = waitLimit, .callbackQuiescence = 100ms}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.situation);
        access = true;
        imageValid = true;
        testCase.arrange();
        auto state = std::make_shared<EventPostAuthorizationState>([this] { return access.load(); },
                                                                   [this] { return imageValid.load(); },
                                                                   std::vector<std::string>{});
        std::weak_ptr<EventPostAuthorizationState> weakState = state;
        EXPECT_EQ(InputEventAccessProbe::evaluate(std::move(state), testCase.timeouts), testCase.expected);
        EXPECT_EQ(weakState.expired(), !testCase.quarantines);
        system.reset();
        system.setFrontProcess(front);
        SimulatedEventHost::shared().reset();
    }
}

// The production wiring, on the simulated host and a bundle installed for the test.
class ProductionProbe : public ::testing::Test {
protected:
    void SetUp() override {
        SimulatedEventHost::shared().reset();
        eventservices::SimulatedInputSystem::shared().reset();
    }
    void TearDown() override { SimulatedEventHost::shared().reset(); }

    TestExecutor executor;
    testing::TemporaryBundleFiles bundle{"corvaline-probe"};
    const fs::path& root = bundle.root;
    const fs::path& executable = bundle.executable;
    const fs::path& resources = bundle.resources;
};

TEST_F(ProductionProbe, AnswersFromTheSystemAndTheBundleOnDisk) {
    EXPECT_EQ(InputEventAccessProbe::evaluate(), Report::available());

    SimulatedEventHost::shared().setPostEventAccess(false);
    EXPECT_EQ(InputEventAccessProbe::evaluate(),
              (Report{.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = Failure::eventPostAccessDenied}));
    SimulatedEventHost::shared().reset();

    // Without its signature resources the image cannot be identified.
    fs::remove(resources);
    EXPECT_EQ(InputEventAccessProbe::evaluate(),
              (Report{.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = Failure::processImageChanged}));
}

}  // namespace
}  // namespace corvaline
