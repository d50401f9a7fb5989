// The gate's barriers resolved through the controller: held input flows again only after the
// runtime reset or the clear it asked for, and the focus-boundary bookkeeping starts afresh.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCaptureGate/TabCaptureGateTestSupport.h"

#include "Application/UI/State/AppState.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace {

using ::testing::ElementsAre;
using Disposition = KeystrokeEventDisposition;
using Settlement = RuntimePhysicalSuggestionClearSettlement;

constexpr int32_t process = 330'001;
const std::string publisher = "P";

class InputControllerBarrierTest : public ::testing::Test {
protected:
    InputControllerBarrierTest() {
        desktop.reset();
        auto dependencies = InputGateDependencies::makeDefault();
        dependencies.frontmostBundleIdProvider = [] { return std::optional(slackBundleId); };
        controller = InputController::make(
            source, router, gate, [](const KeystrokeEvent&) { return std::optional(slackBundleId); }, nullptr,
            std::move(dependencies), [] { return InputEventAccessProbeReport{}; });
        runToEnd(executor, [this] {
            return controller->start(InputStartPreflightReport{.frontmostBundleId = slackBundleId}, appState, false);
        }).result();
        keys.emplace(source->keyboardProvider, process);
        gate->activatePublisher(publisher);
        gate->updateTarget(process, publisher);
        router->log.clear();
    }
    ~InputControllerBarrierTest() override {
        runToEnd(executor, [this] { return controller->stop(); });
        desktop.reset();
    }

    size_t replayedKeyDowns() {
        return source->keyboardReplays.withLock([](auto& replays) {
            size_t count = 0;
            for (const auto& replay : replays) {
                for (const auto& delivery : replay) count += delivery.replay.phase.isKeyDown() ? 1 : 0;
            }
            return count;
        });
    }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    std::shared_ptr<FakeEventSource> source = std::make_shared<FakeEventSource>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<InputController> controller;
    std::optional<ProviderTap> keys;
};

TEST_F(InputControllerBarrierTest, AResetBarrierResetsTheRuntimeStartsTheBookkeepingAfreshAndResumes) {
    const auto boundary = HostFocusBoundaryCaptureFence::recordBoundary(process);
    ASSERT_LT(controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration, boundary.globalGeneration);

    // A Tab behind a key still in flight, then more keys than the gate may hold.
    gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    keys->type(key(" "));
    ASSERT_EQ(keys->press(tabKey()), Disposition::consumeWithoutEmit);
    for (char c : std::string("abcdefgh")) keys->press(key(std::string(1, c)));
    executor.runUntilIdle();

    EXPECT_THAT(router->log, ElementsAre("reset orderedInputCapacityExceeded"));
    EXPECT_EQ(router->resets[0].surfaceID, std::nullopt);
    EXPECT_EQ(controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration, boundary.globalGeneration);
    EXPECT_EQ(replayedKeyDowns(), 8u) << "the held keys flow after the reset";
}

struct ClearCase {
    Settlement settlement;
    std::vector<std::string> log;
};

class InputControllerClearBarrierTest : public InputControllerBarrierTest,
                                        public ::testing::WithParamInterface<ClearCase> {};

TEST_P(InputControllerClearBarrierTest, ResumesWhenTheDisplayIsEmptyAndResetsWhenItIsNot) {
    router->clearSettlements = {GetParam().settlement};
    // Ghost text on screen, its Tab captured, a key typed behind it; then nothing is to be
    // accepted any more, and the drawn text must go before the key may follow.
    auto claim = gate->capturePhysicalDisplayClaim();
    gate->commitPhysicalDisplayChange(claim, acceptanceCapture(" world"), publisher, std::nullopt,
                                      [] { return SuggestionPhysicalDisplayMutationOutcome::visible; });
    ASSERT_EQ(keys->type(tabKey()), Disposition::consumeAndEmit);
    ASSERT_EQ(keys->type(key("x")), Disposition::consumeWithoutEmit);
    gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    executor.runUntilIdle();
    EXPECT_EQ(router->log, GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    Settlements, InputControllerClearBarrierTest,
    ::testing::Values(ClearCase{Settlement::cleared, {"clear P"}}, ClearCase{Settlement::alreadyEmpty, {"clear P"}},
                      ClearCase{Settlement::deferred, {"clear P", "reset physicalSuggestionClearUnsettled:deferred:P"}},
                      ClearCase{Settlement::notCommitted,
                                {"clear P", "reset physicalSuggestionClearUnsettled:notCommitted:P"}}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(name(info.param.settlement)); });

}  // namespace
}  // namespace corvaline::testing
