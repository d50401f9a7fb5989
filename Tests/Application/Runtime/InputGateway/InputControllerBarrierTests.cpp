// The gate's barriers resolved through the controller: held input flows again only after the
// runtime reset or the clear it asked for, and the focus-boundary bookkeeping starts afresh.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include "Application/UI/State/AppState.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Disposition = KeystrokeEventDisposition;
using Settlement = RuntimePhysicalSuggestionClearSettlement;

constexpr int32_t process = 330'001;
const std::string publisher = "P";

class InputControllerBarrierTest : public FakeSourceControllerTest {
protected:
    InputControllerBarrierTest() {
        start().result();
        keys.emplace(source->keyboardProvider, process);
        gate->activatePublisher(publisher);
        gate->updateTarget(process, publisher);
        router->log.clear();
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

    std::optional<ProviderTap> keys;
};

TEST_F(InputControllerBarrierTest, AResetBarrierResetsTheRuntimeStartsTheBookkeepingAfreshAndResumes) {
    const auto boundary = HostFocusBoundaryCaptureFence::recordBoundary(process);
    ASSERT_LT(controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration, boundary.globalGeneration);

    // A Tab behind a key still in flight, then more keys than the gate may hold.
    gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const auto space = key(" ", {}, process);
    keys->type(space);
    ASSERT_EQ(keys->press(tabKey()), Disposition::consumeWithoutEmit);
    for (char c : std::string("abcdefgh")) keys->press(key(std::string(1, c)));
    executor.runUntilIdle();

    EXPECT_THAT(router->log, ElementsAre("reset orderedInputCapacityExceeded"));
    EXPECT_EQ(router->resets[0].surfaceID, std::nullopt);
    EXPECT_EQ(controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration, boundary.globalGeneration);
    EXPECT_EQ(replayedKeyDowns(), 8u) << "the held keys flow after the reset";

    // The key that was in flight reaches the main thread invalidated: dropped without a word.
    router->log.clear();
    source->emit(space);
    executor.runUntilIdle();
    EXPECT_TRUE(router->log.empty());
    EXPECT_TRUE(router->completions.empty());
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
