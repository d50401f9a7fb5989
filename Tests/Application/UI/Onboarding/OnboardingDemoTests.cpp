#include "Tests/Application/UI/Onboarding/OnboardingDemoTestSupport.h"

#include <QtGui/QTextCursor>

#include <algorithm>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Status = OnboardingDemoAutocompleteStatus;

TEST_F(OnboardingDemoTest, MountingAnEmptyFieldActivatesTheServiceAndAsksTheModelNothing) {
    mount();
    EXPECT_TRUE(service->isPresentationActive());
    EXPECT_EQ(service->status(), Status::waitingForStarter());
    EXPECT_EQ(demo->statusText(), "Model ready");
    EXPECT_TRUE(model->executedRequests().empty());
}

// The session offers at most four acceptance units at a time, and a sentence's full stop is a
// unit of its own: the first answer shows as " can join this afternoon".
TEST_F(OnboardingDemoTest, TypingTheStarterShowsTheScriptedSuggestionAsGhostText) {
    mount();
    type("Yes, I");

    ASSERT_FALSE(model->executedRequests().empty());
    EXPECT_TRUE(model->executedRequests().front().prompt.ends_with("\n\nYes, I"));
    EXPECT_EQ(buffer->ghostSuggestion(), " can join this afternoon");
    EXPECT_EQ(fieldText(), "Yes, I can join this afternoon");
    EXPECT_EQ(buffer->realTextLength(), 6u);
    EXPECT_EQ(buffer->realText(), "Yes, I");
    EXPECT_EQ(field->textCursor().position(), 6);
    EXPECT_FALSE(field->textCursor().hasSelection());
    EXPECT_TRUE(demo->hasVisibleSuggestion().value());
    EXPECT_EQ(demo->statusText(), "Suggestion ready");
    EXPECT_EQ(demo->draft().value(), "Yes, I");
}

TEST_F(OnboardingDemoTest, TabAcceptsWordByWordThenTheFollowUpAppearsAndEscCompletesThePractice) {
    mount();
    type("Yes, I");
    const uint64_t revision = service->revisionId();

    press(Qt::Key_Tab);
    EXPECT_EQ(buffer->realText(), "Yes, I can");
    EXPECT_EQ(service->draft(), "Yes, I can");
    EXPECT_EQ(service->revisionId(), revision) << "an injection is projected, not a new revision";
    EXPECT_TRUE(buffer->ghostSuggestion().starts_with(" join this afternoon."));
    EXPECT_TRUE(demo->hasAcceptedSuggestion().value());
    EXPECT_FALSE(field->toPlainText().contains(u'\t'));

    for (const char* expected : {"Yes, I can join", "Yes, I can join this", "Yes, I can join this afternoon",
                                 "Yes, I can join this afternoon."}) {
        press(Qt::Key_Tab);
        EXPECT_EQ(buffer->realText(), expected);
    }
    EXPECT_EQ(service->revisionId(), revision);

    // The script's follow-up to the whole first answer.
    EXPECT_TRUE(buffer->ghostSuggestion().starts_with(" I\u2019ll send the invite")) << buffer->ghostSuggestion();
    EXPECT_TRUE(std::any_of(model->executedRequests().begin(), model->executedRequests().end(),
                            [](const auto& request) { return request.prompt.ends_with("\n\nYes, I can join this afternoon."); }));

    press(Qt::Key_Escape);
    EXPECT_FALSE(buffer->isGhostShown());
    EXPECT_TRUE(demo->isPracticeComplete());
    EXPECT_EQ(demo->statusText(), "Practice complete");
    EXPECT_EQ(demo->initialText(), "Yes, I can join this afternoon.");
    EXPECT_EQ(fieldText(), "Yes, I can join this afternoon.");
}

TEST_F(OnboardingDemoTest, TypingOnAfterATabAlsoCompletesThePractice) {
    mount();
    type("Yes, I");
    press(Qt::Key_Tab);
    type("!");
    EXPECT_EQ(buffer->realText(), "Yes, I can!");
    EXPECT_FALSE(buffer->isGhostShown());
    EXPECT_TRUE(demo->isPracticeComplete());
}

TEST_F(OnboardingDemoTest, EscBeforeAnyTabHidesTheGhostTextButDoesNotCompleteThePractice) {
    mount();
    type("Yes, I");
    press(Qt::Key_Escape);
    EXPECT_FALSE(buffer->isGhostShown());
    EXPECT_FALSE(demo->hasDismissedSuggestion().value());
    EXPECT_EQ(service->status(), Status::waitingForStarter());
    EXPECT_EQ(buffer->realText(), "Yes, I");
}

TEST_F(OnboardingDemoTest, AStarterWrittenDifferentlyAsksTheModelNothing) {
    for (const std::string draft : {"Yes, i", "Yes,  I"}) {
        SCOPED_TRACE(draft);
        mount();
        type(draft);
        EXPECT_TRUE(model->executedRequests().empty());
        EXPECT_EQ(service->status(), Status::waitingForStarter());
        demo->deactivate();
        settle();
        field.reset();
        buffer = std::make_shared<OnboardingTutorialGhostBuffer>();
    }
}

TEST_F(OnboardingDemoTest, LeavingBeforeCompletingResetsAndLeavingAfterCompletingKeepsTheFinalText) {
    mount();
    type("Yes, I");
    press(Qt::Key_Tab);
    demo->deactivate();
    settle();
    EXPECT_FALSE(demo->hasAcceptedSuggestion().value());
    EXPECT_EQ(demo->draft().value(), "");
    EXPECT_FALSE(service->isPresentationActive());
    EXPECT_FALSE(buffer->isGhostShown());

    // A new practice, completed, then the page is left and shown again.
    field.reset();
    buffer = std::make_shared<OnboardingTutorialGhostBuffer>();
    mount();
    type("Yes, I");
    press(Qt::Key_Tab);
    press(Qt::Key_Escape);
    ASSERT_TRUE(demo->isPracticeComplete());
    demo->deactivate();
    settle();

    field.reset();
    buffer = std::make_shared<OnboardingTutorialGhostBuffer>();
    const size_t requests = model->executedRequests().size();
    mount(demo->initialText());
    EXPECT_EQ(buffer->realText(), "Yes, I can");
    EXPECT_FALSE(buffer->isGhostShown());
    EXPECT_FALSE(service->isPresentationActive()) << "a completed practice does not start the service";
    EXPECT_EQ(model->executedRequests().size(), requests);
}

TEST_F(OnboardingDemoTest, ATabWhoseAcceptanceFinishesAfterThePageWasLeftRecordsNothing) {
    mount();
    type("Yes, I");
    auto tab = Task<bool>::start([demo = demo]() -> Async<bool> { co_return co_await demo->acceptVisibleSuggestion(); });
    demo->deactivate();
    settle();
    ASSERT_TRUE(tab.isFinished());
    EXPECT_FALSE(tab.result());
    EXPECT_FALSE(demo->hasAcceptedSuggestion().value());
}

TEST_F(OnboardingDemoTest, ARenderForAnOlderRevisionIsRefused) {
    mount();
    type("Yes, I");
    const SuggestionSurfaceState stale =
        OnboardingDemoAutocompleteService::demoSurface(service->revisionId() - 1, service->draft());
    const std::string surfaceID(OnboardingDemoAutocompleteService::surfaceID);
    const auto token = SuggestionAcceptanceToken::make(99, surfaceID, stale.revisionId, 1, " later");
    ASSERT_TRUE(token.has_value());
    const auto plan = SuggestionDisplayPlan::make(
        99, surfaceID, stale.revisionId, stale.draft, " later", {" later"}, 10,
        SuggestionAcceptanceCaptureContract{*token, SuggestionAcceptanceDispatchReadiness::ready});
    ASSERT_TRUE(plan.has_value());
    const SuggestionRenderResult result = service->render(*plan, stale);
    EXPECT_EQ(result.rejectionReason, SuggestionRenderRejectionReason::renderProofRejected());
    EXPECT_EQ(buffer->ghostSuggestion(), " can join this afternoon") << "nothing was drawn";
}

TEST_F(OnboardingDemoTest, DeactivatingWhileARefreshRunsRendersNothingForIt) {
    mount();
    // The draft changes to the starter; its refresh task is scheduled but has not run.
    buffer->beginUserEdit();
    buffer->endUserEdit(u"Yes, I", {6, 6}, true);
    demo->deactivate();
    settle();
    EXPECT_FALSE(buffer->isGhostShown());
    EXPECT_EQ(service->status(), Status::idle());
    EXPECT_TRUE(model->executedRequests().empty());
}

TEST_F(OnboardingDemoTest, APromptTheScriptDoesNotKnowFailsThePractice) {
    AutocompleteModelRequest request;
    request.id = 7;
    request.prompt = "Can you join?\n\nYes, I ";
    EXPECT_EQ(OnboardingDemoScriptedModelExecutor::answer(request),
              AutocompleteModelExecutionOutcome::failed("unexpectedOnboardingDemoPrompt"));
    request.prompt = "Can you join?\n\nYes, I";
    EXPECT_EQ(OnboardingDemoScriptedModelExecutor::answer(request),
              AutocompleteModelExecutionOutcome::chunk({.requestID = 7, .text = " can join this afternoon.", .facts = {}}));
    request.prompt = "Yes, I can join this afternoon.";
    EXPECT_EQ(OnboardingDemoScriptedModelExecutor::answer(request),
              AutocompleteModelExecutionOutcome::chunk({.requestID = 7, .text = " I\u2019ll send the invite.", .facts = {}}));
}

}  // namespace
}  // namespace corvaline::testing
