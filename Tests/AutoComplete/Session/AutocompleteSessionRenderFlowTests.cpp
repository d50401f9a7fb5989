#include <gtest/gtest.h>

#include "Tests/AutoComplete/TextAnalysisTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Tests/AutoComplete/Session/SettlementTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing;

// A finished model answer ' the quick fox' after 'Hi', fitted by the session's measurer (10 points
// a character).
Session::ActiveSuggestion answered(double remainingInlineWidth) {
    Session::ActiveSuggestion active = activeSuggestion("Hi", " the quick fox", placement(remainingInlineWidth));
    active.chunk0.facts = modelEvidence({" the", " quick", " fox"}, InferenceGenerationTermination::stopToken);
    return active;
}

Session::ActiveSuggestion& activeOf(Session& session) {
    return *session.state.as<Session::ActiveSuggestion>();
}

// The output side reports the plan it was asked to show as drawn.
std::optional<int64_t> confirmShown(Session& session, const AutocompleteSessionUpdate& update) {
    const SuggestionDisplayPlan* shown = update.display.shownPlan();
    EXPECT_TRUE(shown);
    if (!shown) return std::nullopt;
    Session::ActiveSuggestion& active = activeOf(session);
    return sessionrules::markRenderedDisplay(shown->displayID(), shown->surfaceID(), shown->revisionId(), *shown,
                                             active.placement, active);
}

TEST(AutocompleteSessionRenderFlow, ConfirmedRenderOffersUnitOneAndSurvivesANarrowLine) {
    Session session = makeSession();
    const AutocompleteSessionUpdate shown = session.finish(answered(400), {});
    ASSERT_TRUE(shown.display.shownPlan());
    EXPECT_EQ(shown.display.shownPlan()->acceptanceUnits(), (std::vector<std::string>{" the", " quick", " fox"}));
    // Not capturable before its render is confirmed.
    EXPECT_EQ(shown.tabCapture, AutocompleteTabCaptureUpdate::unavailable());

    EXPECT_EQ(confirmShown(session, shown), 3);
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(activeOf(session)), captureFor(1, chatField, 1, 1, " the"));
    EXPECT_EQ(activeOf(session).authorizedVisibleSuggestionText.value(), " the quick fox");

    // The line narrows below the first unit: cleared, the authorized text kept for later.
    Session::ActiveSuggestion narrowed = activeOf(session);
    narrowed.placement = placement(10);
    const AutocompleteSessionUpdate cleared = session.finish(narrowed, {});
    EXPECT_EQ(cleared.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(decisionNames(cleared), (std::vector<std::string>{"display.inlineUnavailable", "display.cleared"}));
    EXPECT_EQ(cleared.tabCapture, AutocompleteTabCaptureUpdate::unavailable());
    EXPECT_EQ(activeOf(session).authorizedVisibleSuggestionText.value(), " the quick fox");
    EXPECT_FALSE(activeOf(session).renderedDisplayPlan);

    // Room again: the same text is shown again and, once drawn, offers nothing new.
    Session::ActiveSuggestion widened = activeOf(session);
    widened.placement = placement(400);
    const AutocompleteSessionUpdate again = session.finish(widened, {});
    ASSERT_TRUE(again.display.shownPlan());
    EXPECT_EQ(again.display.shownPlan()->suggestionText(), " the quick fox");
    EXPECT_EQ(confirmShown(session, again), 0);
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(activeOf(session))->token.textToInject(), " the");
}

TEST(AutocompleteSessionRenderFlow, NarrowerLineShowsFewerUnitsAndAWiderOneOffersTheRest) {
    Session session = makeSession();
    session.nextDisplayID = 2;  // display 1 is the suggestion's
    // Room for ' the quick' (10 characters) but not the fox.
    const AutocompleteSessionUpdate narrow = session.finish(answered(110), {});
    ASSERT_TRUE(narrow.display.shownPlan());
    EXPECT_EQ(narrow.display.shownPlan()->suggestionText(), " the quick");
    EXPECT_EQ(confirmShown(session, narrow), 2);

    // A refit to other text is a new display identity, as the surface update gives it.
    Session::ActiveSuggestion widened = activeOf(session);
    widened.placement = placement(400);
    widened.displayID = session.takeDisplayID();
    const AutocompleteSessionUpdate wide = session.finish(widened, {});
    ASSERT_TRUE(wide.display.shownPlan());
    // A rendered plan is being replaced: Tab presses are swallowed until the new one is drawn.
    EXPECT_EQ(wide.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_EQ(confirmShown(session, wide), 1);
    EXPECT_EQ(activeOf(session).remainingAuthorizedAcceptanceUnits(), (std::vector<std::string>{" the", " quick", " fox"}));
    ASSERT_EQ(activeOf(session).retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(activeOf(session).retiredDisplayPlans[0].suggestionText, " the quick");

    // Under the identity of the plan on screen, other text is refused.
    Session::ActiveSuggestion& active = activeOf(session);
    const SuggestionDisplayPlan other = handoffPlan(active.displayID, chatField, 1, "Hi", {" the", " slow"});
    EXPECT_EQ(sessionrules::markRenderedDisplay(active.displayID, chatField, 1, other, active.placement, active), std::nullopt);
}

}  // namespace
}  // namespace corvaline
