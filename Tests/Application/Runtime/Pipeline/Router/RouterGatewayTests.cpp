// The input gateway driving the real router: keys decoded by the gateway reach the adapter the
// router settles, and an app switch between them switches adapters.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/Router/RouterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class RouterGatewayTest : public RouterTest {
protected:
    ~RouterGatewayTest() override {
        if (controller->isRunning()) runToEnd(executor, [this] { return controller->stop(); }).result();
    }

    std::shared_ptr<FakeEventSource> source = std::make_shared<FakeEventSource>();
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::optional<std::string> keyBundle = slackBundle;
    std::shared_ptr<InputController> controller = makeController();

private:
    std::shared_ptr<InputController> makeController() {
        auto dependencies = InputGateDependencies::makeDefault();
        dependencies.frontmostBundleIdProvider = [this] { return keyBundle; };
        return InputController::make(
            source, router, gate, [this](const KeystrokeEvent&) { return keyBundle; }, nullptr, std::move(dependencies),
            [] { return InputEventAccessProbeReport::available(); });
    }
};

TEST_F(RouterGatewayTest, KeysFromTheGatewayReachTheSettledAdapter) {
    runToEnd(executor, [this] {
        return controller->start(InputStartPreflightReport{.frontmostBundleId = slackBundle}, appState, false);
    }).result();
    source->emit(testing::key("a", {}, slackProcess));
    executor.runUntilIdle();
    ASSERT_EQ(slack->handled.size(), 1u);
    EXPECT_EQ(slack->handled[0].characters, "a");
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "slack.nativeMac");

    keyBundle = teamsBundle;
    source->emit(testing::key("b", {}, teamsProcess));
    executor.runUntilIdle();
    ASSERT_EQ(teams->handled.size(), 1u);
    EXPECT_THAT(slack->cancellationReasons(), ::testing::Contains("adapterSwitchedTo:teams.nativeMac"));
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "teams.nativeMac");
}

}  // namespace
}  // namespace corvaline::testing
