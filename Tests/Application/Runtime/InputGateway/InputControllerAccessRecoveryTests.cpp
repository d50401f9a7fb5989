// Access recovery: the suspension reasons, the trial tap before input resumes, restarts of the
// event source and the one-way terminal state. Trust is the simulated desktop's answer, seen
// by the one-second validator.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"

#include "Application/UI/Windowing/ReopenRequiredAlertPresenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::Contains;
using ::testing::ElementsAre;
using Reason = InputController::AccessibilitySuspensionReason;
using namespace std::chrono_literals;

class InputControllerAccessRecoveryTest : public FakeSourceControllerTest {
protected:
    InputControllerAccessRecoveryTest() {
        desktop.setAccessibilityTrusted(true);
        start().result();
        source->calls.clear();
    }

    void setTrusted(bool trusted) {
        desktop.setAccessibilityTrusted(trusted);
        executor.advance(1s);
    }
    void revokePosting(EventPostAccessRevocationReason reason) {
        source->emit(PhysicalInputEvent::eventPostAccessChanged(EventPostAccessChange::revoked(reason)));
        executor.runUntilIdle();
    }
    size_t terminations() const {
        size_t count = 0;
        for (const auto& request : desktop.requests()) count += request.kind == desktop::SystemRequest::Kind::terminate;
        return count;
    }
};

TEST_F(InputControllerAccessRecoveryTest, LostTrustSuspendsInputAndAProvenReturnRestartsIt) {
    setTrusted(false);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::accessNeeded);
    EXPECT_TRUE(controller->inputSuspensionState()->blocked());
    EXPECT_EQ(appState->modeLabel().value(), "Text Field & Keyboard Access Needed");
    EXPECT_THAT(router->resetReasons(), Contains("accessibilityRevoked"));
    const size_t resets = router->resets.size();
    setTrusted(false);
    EXPECT_EQ(router->resets.size(), resets) << "reported once";

    // Trust is back but the trial tap cannot be made: a refresh is needed.
    probeReport = {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = InputEventAccessProbeFailure::eventTapCreationFailed};
    setTrusted(true);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::refreshNeeded);
    EXPECT_EQ(appState->modeLabel().value(), "Text Field & Keyboard Access Refresh Needed");
    EXPECT_TRUE(source->calls.empty()) << "the source is left alone";

    // Trust lost and found again with a working tap: the source restarts and input resumes.
    setTrusted(false);
    probeReport = InputEventAccessProbeReport::available();
    setTrusted(true);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), std::nullopt);
    EXPECT_FALSE(controller->inputSuspensionState()->blocked());
    EXPECT_EQ(appState->modeLabel().value(), "Suggestions Ready");
    EXPECT_THAT(source->calls, ElementsAre("stop", "setPointerEventDispositionProvider", "setEventDispositionProvider",
                                           "physicalInputEvents", "start"));
    EXPECT_EQ(router->resetReasons().back(), "accessibilityRestoredPretypingSurfaceAcquisition");
    source->emit(key("a"));
    executor.runUntilIdle();
    EXPECT_EQ(router->handledCharacters(), std::vector<std::string>{"a"}) << "the new stream is consumed";
}

TEST_F(InputControllerAccessRecoveryTest, RevokedPostingRecoversOnlyWhenTheStatusAndTheProofAgree) {
    source->status = EventPostAccessStatus::denied(EventPostAccessRevocationReason::systemAccessDenied);
    revokePosting(EventPostAccessRevocationReason::systemAccessDenied);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::postEventAccessNeeded);
    EXPECT_THAT(router->resetReasons(), ElementsAre("eventPostAccessRevoked:systemAccessDenied"));
    revokePosting(EventPostAccessRevocationReason::systemAccessDenied);
    EXPECT_EQ(router->resets.size(), 1u) << "a second revocation changes nothing";

    // The validator prompts an attempt every second; the proof fails while posting is refused.
    source->status = EventPostAccessStatus::available();
    probeReport = {.canCreateDefaultEventTap = true, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventPostAccessDenied};
    executor.advance(1s);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::postEventAccessNeeded);
    EXPECT_TRUE(source->calls.empty());

    probeReport = InputEventAccessProbeReport::available();
    executor.advance(1s);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), std::nullopt);
    EXPECT_EQ(appState->modeLabel().value(), "Suggestions Ready");
    EXPECT_EQ(source->calls.front(), "stop");
    EXPECT_EQ(source->calls.back(), "start");
}

TEST_F(InputControllerAccessRecoveryTest, ARecoveryWhileThePersonPausedKeepsInputBlocked) {
    controller->pause();
    source->status = EventPostAccessStatus::denied(EventPostAccessRevocationReason::systemAccessDenied);
    revokePosting(EventPostAccessRevocationReason::systemAccessDenied);
    source->status = EventPostAccessStatus::available();
    executor.advance(1s);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), std::nullopt);
    EXPECT_TRUE(controller->inputSuspensionState()->blocked());
    EXPECT_EQ(appState->modeLabel().value(), "Autocomplete Paused");
}

TEST_F(InputControllerAccessRecoveryTest, ARestartThatCannotStopTheSourceIsAnInputError) {
    setTrusted(false);
    source->stopAnswer = false;
    setTrusted(true);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::inputError);
    EXPECT_EQ(appState->modeLabel().value(), "Input Error");
    // Trust coming back again is no business of an input error.
    setTrusted(false);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::accessNeeded);
    source->stopAnswer = true;
}

TEST_F(InputControllerAccessRecoveryTest, EveryImageChangeReportEntersTheTerminalStateOnce) {
    controller->setReopenRequiredPresenter(std::make_shared<ReopenRequiredAlertPresenter>());
    revokePosting(EventPostAccessRevocationReason::processImageChanged);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::processImageChanged);
    EXPECT_EQ(appState->modeLabel().value(), "Corvaline Changed on Disk — Reopen Required");
    EXPECT_FALSE(controller->isRunning()) << "input was stopped";
    EXPECT_THAT(source->calls, Contains("stop"));

    // The person is told before the application goes, and it goes when they have read it.
    ASSERT_EQ(desktop.waitingAlertCount(), 1u);
    EXPECT_EQ(desktop.alerts().front().alert, ReopenRequiredAlertPresenter::alert());
    EXPECT_EQ(desktop.alerts().front().alert.messageText, "Corvaline Changed on Disk — Reopen Required");
    EXPECT_EQ(terminations(), 0u);

    // Later reports, from any source, change nothing.
    controller->enterProcessImageChangedTerminalState("suspendedRecoveryProbe");
    setTrusted(false);
    executor.runUntilIdle();
    EXPECT_EQ(desktop.waitingAlertCount(), 1u);
    EXPECT_EQ(terminations(), 0u);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::processImageChanged);

    ASSERT_TRUE(desktop.answerAlert(0));
    executor.runUntilIdle();
    EXPECT_EQ(terminations(), 1u);
    EXPECT_EQ(desktop.alerts().size(), 1u);
}

TEST_F(InputControllerAccessRecoveryTest, AProofThatFindsTheImageChangedEndsInTheTerminalState) {
    setTrusted(false);
    probeReport = {.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::processImageChanged};
    setTrusted(true);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), Reason::processImageChanged);
    EXPECT_EQ(terminations(), 1u);
}

TEST_F(InputControllerAccessRecoveryTest, ARestartThatCannotStartTheSourceSaysWhy) {
    struct Case {
        InputMonitorError::Case error;
        std::optional<Reason> expected;
    };
    for (const auto& c : {Case{InputMonitorError::Case::eventPostAccessDenied, Reason::postEventAccessNeeded},
                          Case{InputMonitorError::Case::eventTapCreationFailed, Reason::refreshNeeded},
                          Case{InputMonitorError::Case::alreadyRunning, Reason::inputError}}) {
        setTrusted(false);
        source->startError = c.error;
        setTrusted(true);
        EXPECT_EQ(controller->accessibilitySuspensionReason(), c.expected) << name(c.error);
        EXPECT_FALSE(controller->isRunning()) << name(c.error);
    }
    source->startError.reset();
    setTrusted(false);
    setTrusted(true);
    EXPECT_EQ(controller->accessibilitySuspensionReason(), std::nullopt);
    EXPECT_TRUE(controller->isRunning());
}

}  // namespace
}  // namespace corvaline::testing
