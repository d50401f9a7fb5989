#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/SettlementTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing;

const std::vector<std::string> threeUnits = {" the", " quick", " fox"};

// A suggestion whose latest plan (display 1) was resolved and sent, not yet confirmed.
Session::ActiveSuggestion resolved(const std::vector<std::string>& units = threeUnits) {
    Session::ActiveSuggestion active = activeSuggestion("Hi", joinedTokens(units));
    active.latestDisplayPlan = displayPlan(active, 1, units);
    return active;
}

SuggestionPlacement drawnAt() {
    SuggestionPlacement drawn = placement(380);
    drawn.caretRect.x += 2;
    return drawn;
}

std::optional<int64_t> confirm(const Session::DisplayPlan& plan, Session::ActiveSuggestion& active,
                               const SuggestionPlacement& at = drawnAt()) {
    return sessionrules::markRenderedDisplay(plan.displayID, plan.surfaceID, plan.revisionId, handoffPlan(plan), at,
                                             active);
}

TEST(AutocompleteSessionRenderBookkeeping, ConfirmedLatestPlanAuthorizesAndOffersItsUnits) {
    Session::ActiveSuggestion active = resolved();
    const Session::DisplayPlan plan = *active.latestDisplayPlan;
    EXPECT_EQ(confirm(plan, active), 3);

    Session::DisplayPlan drawn = plan;
    drawn.fittedPlacement = drawnAt();
    EXPECT_EQ(active.renderedDisplayPlan, drawn);
    EXPECT_EQ(active.latestDisplayPlan, drawn);
    EXPECT_EQ(active.localVisibleSuggestionText, " the quick fox");
    EXPECT_EQ(active.remainingAuthorizedAcceptanceUnits(), threeUnits);
    EXPECT_EQ(active.furthestOfferedPrompt, "P:Hi the quick fox");
    // The next Tab may be captured for unit 1 of the drawn plan.
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active), captureFor(1, chatField, 1, 1, " the"));

    // Confirmed again at a new placement: nothing newly offered, both copies follow the placement.
    SuggestionPlacement moved = drawnAt();
    moved.caretRect.y += 1;
    EXPECT_EQ(confirm(plan, active, moved), 0);
    EXPECT_EQ(active.renderedDisplayPlan->fittedPlacement, moved);
    EXPECT_EQ(active.latestDisplayPlan->fittedPlacement, moved);
}

TEST(AutocompleteSessionRenderBookkeeping, UnitsCountOnceAlongTheTextTheyWereOfferedIn) {
    Session::ActiveSuggestion active = resolved();
    EXPECT_EQ(confirm(*active.latestDisplayPlan, active), 3);

    // A wider plan shows the same three units and one more.
    active.latestDisplayPlan = displayPlan(active, 2, {" the", " quick", " fox", " jumps"});
    EXPECT_EQ(confirm(*active.latestDisplayPlan, active), 1);
    ASSERT_EQ(active.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(active.retiredDisplayPlans[0].displayID, 1u);

    // The same text again, narrower: nothing new.
    active.latestDisplayPlan = displayPlan(active, 3, {" the", " quick"});
    EXPECT_EQ(confirm(*active.latestDisplayPlan, active), 0);

    // Units already accepted were not offered by the plan.
    Session::ActiveSuggestion fresh = resolved();
    const Session::DisplayPlan partlyAccepted = displayPlan(fresh, 1, threeUnits, 2);
    EXPECT_EQ(sessionrules::recordNewlyOfferedAcceptanceUnits(partlyAccepted, fresh), 1);
    EXPECT_EQ(fresh.furthestOfferedPrompt, "P:Hi the quick fox");

    // A plan that leaves the offered text counts every unit past the divergence.
    const Session::DisplayPlan diverging = displayPlan(fresh, 2, {" the", " slow", " fox"});
    EXPECT_EQ(sessionrules::recordNewlyOfferedAcceptanceUnits(diverging, fresh), 2);
    EXPECT_EQ(fresh.furthestOfferedPrompt, "P:Hi the slow fox");
}

TEST(AutocompleteSessionRenderBookkeeping, RendersItCannotAccountForAreRefused) {
    Session::ActiveSuggestion active = resolved();
    const Session::DisplayPlan plan = *active.latestDisplayPlan;
    struct Case {
        const char* label;
        SuggestionDisplayPlan handoff;
    };
    for (const Case& c : std::vector<Case>{
             {"one unit changed", handoffPlan(1, chatField, 1, "Hi", {" the", " quick", " cat"})},
             {"a token for another unit", handoffPlan(1, chatField, 1, "Hi", threeUnits, 10, 1)},
             {"another expected draft", handoffPlan(1, chatField, 1, "Hi!", threeUnits)},
             {"another width", handoffPlan(1, chatField, 1, "Hi", threeUnits, 11)},
         }) {
        Session::ActiveSuggestion copy = active;
        EXPECT_EQ(sessionrules::markRenderedDisplay(1, chatField, 1, c.handoff, drawnAt(), copy), std::nullopt) << c.label;
        EXPECT_EQ(copy, active) << c.label;

        // The same refusal for the identity of the rendered plan.
        Session::ActiveSuggestion rendered = active;
        ASSERT_EQ(confirm(plan, rendered), 3);
        const Session::ActiveSuggestion before = rendered;
        EXPECT_EQ(sessionrules::markRenderedDisplay(1, chatField, 1, c.handoff, drawnAt(), rendered), std::nullopt) << c.label;
        EXPECT_EQ(rendered, before) << c.label;
    }

    // A plan the session never asked for.
    Session::ActiveSuggestion unknown = active;
    EXPECT_EQ(sessionrules::markRenderedDisplay(9, chatField, 1, handoffPlan(9, chatField, 1, "Hi", threeUnits), drawnAt(), unknown),
              std::nullopt);

    // Units that conflict with what is already authorized, even on an exactly matching plan.
    Session::ActiveSuggestion conflicting = active;
    conflicting.authorizationLedger = {{.originalText = " a"}};
    EXPECT_EQ(confirm(plan, conflicting), std::nullopt);
    EXPECT_FALSE(conflicting.renderedDisplayPlan);
}

TEST(AutocompleteSessionRenderBookkeeping, LateConfirmationOfASupersededPlan) {
    Session::ActiveSuggestion active = resolved();
    ASSERT_EQ(confirm(*active.latestDisplayPlan, active), 3);
    const Session::DisplayPlan first = *active.renderedDisplayPlan;

    // Plan 2 was sent and then superseded by plan 3 before its render was reported.
    const Session::DisplayPlan second = displayPlan(active, 2, {" the", " quick", " fox", " jumps"});
    sessionrules::retire(second, active);
    active.latestDisplayPlan = displayPlan(active, 3, {" the"});

    EXPECT_EQ(confirm(second, active), 1);
    EXPECT_EQ(active.renderedDisplayPlan->displayID, 2u);
    EXPECT_EQ(active.latestDisplayPlan->displayID, 3u);
    EXPECT_EQ(active.localVisibleSuggestionText, " the quick fox jumps");
    // It left the retired list; the plan it replaced took its place there.
    ASSERT_EQ(active.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(active.retiredDisplayPlans[0], first);
}

TEST(AutocompleteSessionRenderBookkeeping, ConfirmationOfTheLocallyAcceptablePlan) {
    Session::ActiveSuggestion active = resolved();
    ASSERT_EQ(confirm(*active.latestDisplayPlan, active), 3);
    // The user typed ' the' over the ghost text: a new display, acceptable before its render.
    ASSERT_TRUE(active.consumeAuthorizedPrefix(" the"));
    active.lastProvenDraft = "Hi the";
    active.basePrompt.setUserDraftJoined("Hi the");
    active.locallyAcceptableDisplayID = 5;
    active.locallyAcceptableDisplayPlan = displayPlan(active, 5, {" quick", " fox"});
    active.latestDisplayPlan = displayPlan(active, 6, {" quick"});

    EXPECT_EQ(confirm(*active.locallyAcceptableDisplayPlan, active), 0);
    EXPECT_EQ(active.renderedDisplayPlan->displayID, 5u);
    EXPECT_FALSE(active.locallyAcceptableDisplayID);
    EXPECT_FALSE(active.locallyAcceptableDisplayPlan);
    // The plan it replaced is dropped, not retired.
    EXPECT_TRUE(active.retiredDisplayPlans.empty());
}

TEST(AutocompleteSessionRenderBookkeeping, AcceptedUnitCountsFollowThePrompt) {
    Session::ActiveSuggestion active = activeSuggestion("Hi", "");
    const std::vector<std::string> four = {" a", " b", " c", " d"};
    const Session::DisplayPlan plan = displayPlan(active, 1, four, 1);
    EXPECT_EQ(sessionrules::acceptedUnitCountAlreadyInPrompt(plan, "P:Hi a b"), 2);
    EXPECT_EQ(sessionrules::acceptedUnitCountAlreadyInPrompt(plan, "P:Hi a b c d and more"), 4);
    // Never fewer than already counted, and nothing for a prompt the plan does not continue.
    EXPECT_EQ(sessionrules::acceptedUnitCountAlreadyInPrompt(plan, "P:Hi"), 1);
    EXPECT_EQ(sessionrules::acceptedUnitCountAlreadyInPrompt(plan, "Q:Hi a b"), 1);

    active.latestDisplayPlan = plan;
    active.renderedDisplayPlan = displayPlan(active, 1, four, 0);
    // Tab took ' a b c' into the prompt.
    active.basePrompt.append(" a b c");
    sessionrules::updatePlanAcceptanceProgress(active);
    EXPECT_EQ(active.latestDisplayPlan->acceptedUnitCount, 3);
    EXPECT_EQ(active.renderedDisplayPlan->acceptedUnitCount, 3);
}

TEST(AutocompleteSessionRenderBookkeeping, RetiringTheAcceptedLocallyAcceptableDisplay) {
    Session::ActiveSuggestion active = activeSuggestion("Hi", " a b");
    active.locallyAcceptableDisplayID = 5;
    active.locallyAcceptableDisplayPlan = displayPlan(active, 5, {" a", " b"});
    active.latestDisplayPlan = active.locallyAcceptableDisplayPlan;

    sessionrules::retireLocallyAcceptableDisplay(5, chatField, 1, active);
    EXPECT_FALSE(active.locallyAcceptableDisplayID);
    EXPECT_FALSE(active.locallyAcceptableDisplayPlan);
    // Retired once, though both rules name it; the latest plan stays where it is.
    ASSERT_EQ(active.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(active.retiredDisplayPlans[0].displayID, 5u);
    EXPECT_EQ(active.latestDisplayPlan->displayID, 5u);

    // Another display accepted: the identity stays marked, its plan is given up, nothing is retired.
    Session::ActiveSuggestion other = activeSuggestion("Hi", " a b");
    other.locallyAcceptableDisplayID = 7;
    other.locallyAcceptableDisplayPlan = displayPlan(other, 7, {" a"});
    sessionrules::retireLocallyAcceptableDisplay(5, chatField, 1, other);
    EXPECT_EQ(other.locallyAcceptableDisplayID, 7u);
    EXPECT_FALSE(other.locallyAcceptableDisplayPlan);
    EXPECT_TRUE(other.retiredDisplayPlans.empty());

    // The accepted display is the latest plan marked locally acceptable, with no plan of its own.
    Session::ActiveSuggestion latest = activeSuggestion("Hi", " a b");
    latest.locallyAcceptableDisplayID = 5;
    latest.latestDisplayPlan = displayPlan(latest, 5, {" a", " b"});
    sessionrules::retireLocallyAcceptableDisplay(5, chatField, 1, latest);
    EXPECT_FALSE(latest.locallyAcceptableDisplayID);
    ASSERT_EQ(latest.retiredDisplayPlans.size(), 1u);
    EXPECT_TRUE(latest.latestDisplayPlan);
}

}  // namespace
}  // namespace corvaline
