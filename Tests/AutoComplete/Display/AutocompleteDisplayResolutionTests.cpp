#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using Active = Session::ActiveSuggestion;
using Outcome = Session::DisplayResolutionOutcome;
using Unavailable = Session::DisplayCandidateUnavailableReason;
using Termination = InferenceGenerationTermination;
using Names = std::vector<std::string>;
using testing::decisionNames;
using testing::modelEvidence;

// A completed answer " there is a" after "Hi", which the fit shows whole.
Active suggestion() {
    return {.surfaceID = "notes:1",
            .revisionId = 2,
            .basePrompt = Session::ActiveBasePrompt::joined("Note: ", "Hi"),
            .lastProvenDraft = "Hi",
            .displayID = 5,
            .placement = testing::placement(400),
            .surfaceProof = testing::readySurface("notes:1", 2, "Hi"),
            .chunk0 = {.text = " there is a",
                       .facts = modelEvidence({" there", " is", " a"}, Termination::stopToken),
                       .factsSource = Session::ModelChunkFactsSource::modelChunk},
            .modelContinuationOriginPrompt = "Note: Hi"};
}

// The render of the latest plan confirmed, as the render road records it.
void confirmRender(Active& active) {
    active.renderedDisplayPlan = active.latestDisplayPlan;
}

class AutocompleteDisplayResolutionTest : public ::testing::Test {
protected:
    Session session = testing::makeSession();
};

TEST_F(AutocompleteDisplayResolutionTest, FitsAndShowsAPlanThenReusesItOnceRendered) {
    Active active = suggestion();
    const Session::DisplayResolution first = session.display(active, std::nullopt);
    EXPECT_EQ(decisionNames(first.decisions), Names{"display.fitted"});
    EXPECT_EQ(first.outcome, Outcome::displayable());
    ASSERT_TRUE(first.display.shownPlan());
    EXPECT_EQ(*first.display.shownPlan(),
              testing::handoffPlan(5, "notes:1", 2, "Hi", {" there", " is", " a"}, 110));
    EXPECT_EQ(active.latestDisplayPlan,
              (Session::DisplayPlan{.displayID = 5,
                                    .surfaceID = "notes:1",
                                    .revisionId = 2,
                                    .basePrompt = "Note: Hi",
                                    .expectedDraft = "Hi",
                                    .suggestionText = " there is a",
                                    .acceptanceUnits = {" there", " is", " a"},
                                    .fittedPlacement = testing::placement(400),
                                    .requiredInlineWidth = 110}));

    // Before the render is confirmed the same plan is shown again, and not retired.
    EXPECT_EQ(decisionNames(session.display(active, std::nullopt).decisions), Names{"display.fitted"});
    EXPECT_TRUE(active.retiredDisplayPlans.empty());

    confirmRender(active);
    const Session::DisplayResolution reused = session.display(active, std::nullopt);
    EXPECT_EQ(reused.display, AutocompleteDisplayUpdate::unchanged());
    EXPECT_EQ(decisionNames(reused.decisions), Names{"display.reusedRendered"});

    // A caret that moved makes it a new plan.
    active.placement = testing::placement(300);
    const Session::DisplayResolution moved = session.display(active, std::nullopt);
    EXPECT_EQ(decisionNames(moved.decisions), Names{"display.fitted"});
    EXPECT_TRUE(moved.display.is<AutocompleteDisplayUpdate::Show>());
    EXPECT_EQ(active.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(active.renderedDisplayPlan->fittedPlacement, testing::placement(400));
}

TEST_F(AutocompleteDisplayResolutionTest, ClearsWhenNothingFitsOrNothingIsLeftToAccept) {
    Active narrow = suggestion();
    narrow.placement = testing::placement(0);
    narrow.latestDisplayPlan = Session::DisplayPlan{.displayID = 4, .surfaceID = "notes:1"};
    narrow.renderedDisplayPlan = Session::DisplayPlan{.displayID = 3, .surfaceID = "notes:1"};
    const Session::DisplayResolution unfit = session.display(narrow, std::nullopt);
    EXPECT_EQ(unfit.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(decisionNames(unfit.decisions), (Names{"display.inlineUnavailable", "display.cleared"}));
    EXPECT_EQ(unfit.outcome, Outcome::candidateUnavailable(Unavailable::noFittedSuggestion));
    // The rendered plan is retired, the latest one dropped.
    ASSERT_EQ(narrow.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(narrow.retiredDisplayPlans[0].displayID, 3u);
    EXPECT_EQ(narrow.latestDisplayPlan, std::nullopt);
    EXPECT_EQ(narrow.renderedDisplayPlan, std::nullopt);

    Active accepted = suggestion();
    session.display(accepted, std::nullopt);
    accepted.latestDisplayPlan->acceptedUnitCount = 3;
    const Session::DisplayResolution done = session.display(accepted, std::nullopt);
    EXPECT_EQ(decisionNames(done.decisions), Names{"display.cleared"});
    EXPECT_EQ(done.outcome, Outcome::candidateUnavailable(Unavailable::invalidDisplayPlan));

    // A partly accepted plan keeps its count while the fit gives the same text and units.
    Active partly = suggestion();
    session.display(partly, std::nullopt);
    partly.latestDisplayPlan->acceptedUnitCount = 1;
    const Session::DisplayResolution next = session.display(partly, std::nullopt);
    ASSERT_TRUE(next.display.shownPlan());
    EXPECT_EQ(next.display.shownPlan()->nextAcceptanceToken().nextAcceptedUnitCount(), 2);
    EXPECT_EQ(next.display.shownPlan()->nextAcceptanceToken().textToInject(), " is");
}

TEST_F(AutocompleteDisplayResolutionTest, FreezesDuringAnAcceptanceAndClearsWhileSuspended) {
    Active accepting = suggestion();
    const Session::DisplayPlan frozen{.displayID = 5, .surfaceID = "notes:1", .acceptanceUnits = {" there"}};
    accepting.renderedDisplayPlan = Session::DisplayPlan{.displayID = 4, .surfaceID = "notes:1"};
    accepting.inFlightAcceptance = Session::InFlightAcceptance{.displayPlan = frozen, .localVisibleSuggestionText = " there"};
    const Session::DisplayResolution resolution = session.display(accepting, std::nullopt);
    EXPECT_EQ(resolution.display, AutocompleteDisplayUpdate::unchanged());
    EXPECT_EQ(decisionNames(resolution.decisions), Names{"display.frozenDuringAcceptance"});
    EXPECT_EQ(resolution.outcome, Outcome::inFlightAcceptance());
    EXPECT_EQ(accepting.renderedDisplayPlan, frozen);
    EXPECT_EQ(accepting.localVisibleSuggestionText, " there");
    EXPECT_TRUE(accepting.retiredDisplayPlans.empty());

    Active suspended = suggestion();
    suspended.surfaceProof.proofKind = SuggestionSurfaceProofKind::projected;
    session.display(suspended, std::nullopt);
    confirmRender(suspended);
    suspended.locallyAcceptableDisplayID = 5;
    suspended.displaySuspendedUntilSurfaceProof = true;
    const Session::DisplayResolution cleared = session.display(suspended, std::nullopt);
    EXPECT_EQ(cleared.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(decisionNames(cleared.decisions), Names{"display.cleared"});
    EXPECT_EQ(cleared.outcome, Outcome::surfaceProofNotRenderable());
    EXPECT_EQ(suspended.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(suspended.latestDisplayPlan, std::nullopt);
    EXPECT_EQ(suspended.locallyAcceptableDisplayID, std::nullopt);
    // Even on a projected proof, a suspended display asks for no more than the surface.
    EXPECT_EQ(sessionrules::requiredReadScope(cleared.display, suspended, cleared.outcome), AutocompleteReadScope::surfaceOnly);
    EXPECT_EQ(sessionrules::requiredReadScope(cleared.display, suspended,
                                              Outcome::candidateUnavailable(Unavailable::noFittedSuggestion)),
              AutocompleteReadScope::fullContext);
    EXPECT_EQ(sessionrules::requiredReadScope(cleared.display, suggestion(),
                                              Outcome::candidateUnavailable(Unavailable::noFittedSuggestion)),
              AutocompleteReadScope::surfaceOnly);
}

TEST_F(AutocompleteDisplayResolutionTest, RetiredPlansAreDistinctAndAtMostFour) {
    Active active = suggestion();
    for (uint64_t displayID : {1, 2, 3, 2, 4, 5}) sessionrules::retire(Session::DisplayPlan{.displayID = displayID}, active);
    std::vector<uint64_t> retired;
    for (const Session::DisplayPlan& plan : active.retiredDisplayPlans) retired.push_back(plan.displayID);
    EXPECT_EQ(retired, (std::vector<uint64_t>{3, 2, 4, 5}));

    // A new version of a plan replaces every copy of it and moves to the end of the retired ones.
    active.latestDisplayPlan = Session::DisplayPlan{.displayID = 3, .revisionId = 0};
    active.renderedDisplayPlan = Session::DisplayPlan{.displayID = 3, .revisionId = 1};
    const Session::DisplayPlan accepted{.displayID = 3, .acceptedUnitCount = 1};
    sessionrules::store(accepted, active);
    EXPECT_EQ(active.latestDisplayPlan, accepted);
    EXPECT_EQ(active.renderedDisplayPlan->acceptedUnitCount, 0);
    EXPECT_EQ(active.retiredDisplayPlans.back(), accepted);
    EXPECT_EQ(active.retiredDisplayPlans.size(), 4u);
}

TEST_F(AutocompleteDisplayResolutionTest, CaptureContractIsThatOfTheRenderedPlansNextUnit) {
    Active active = suggestion();
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active), std::nullopt);
    session.display(active, std::nullopt);
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active), std::nullopt);
    confirmRender(active);
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active), testing::captureFor(5, "notes:1", 2, 1, " there"));
    active.renderedDisplayPlan->acceptedUnitCount = 2;
    active.pendingAcceptedText = " there is";
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active),
              testing::captureFor(5, "notes:1", 2, 3, " a", SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof));
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active)->dispatchReadiness,
              SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof);
    active.renderedDisplayPlan->acceptedUnitCount = 3;
    EXPECT_EQ(sessionrules::acceptanceCaptureContract(active), std::nullopt);
}

TEST_F(AutocompleteDisplayResolutionTest, VisiblePrefixExtensionNeedsANewUnit) {
    const auto shown = [](std::vector<std::string> units) {
        return AutocompleteDisplayUpdate::show(testing::handoffPlan(1, "notes:1", 1, "Hi", units));
    };
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision(" there", shown({" there", " is"})),
              AutocompleteSessionDecision("display.visiblePrefixExtended"));
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision(" there", shown({" there"})), std::nullopt);
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision(" there", shown({" where", " is"})), std::nullopt);
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision(" the", shown({" there"})), std::nullopt);
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision("", shown({" there"})), std::nullopt);
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision(std::nullopt, shown({" there"})), std::nullopt);
    EXPECT_EQ(sessionrules::visiblePrefixExtensionDecision(" there", AutocompleteDisplayUpdate::unchanged()), std::nullopt);
}

TEST_F(AutocompleteDisplayResolutionTest, FinishingPublishesTabCaptureOnlyForTheRenderedPlan) {
    // A new plan with nothing rendered: not capturable yet.
    AutocompleteSessionUpdate shown = session.finish(suggestion(), {.decisions = {AutocompleteSessionDecision("caller")}});
    EXPECT_TRUE(shown.display.is<AutocompleteDisplayUpdate::Show>());
    EXPECT_EQ(shown.tabCapture, AutocompleteTabCaptureUpdate::unavailable());
    EXPECT_EQ(decisionNames(shown), (Names{"caller", "display.fitted"}));
    EXPECT_EQ(shown.surfaceProof, testing::readySurface("notes:1", 2, "Hi"));
    EXPECT_EQ(shown.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);

    // The same plan once rendered: the next unit is capturable.
    Active rendered = *session.state.as<Active>();
    confirmRender(rendered);
    const AutocompleteSessionUpdate reused = session.finish(rendered, {});
    EXPECT_EQ(reused.display, AutocompleteDisplayUpdate::unchanged());
    EXPECT_EQ(reused.tabCapture, AutocompleteTabCaptureUpdate::available(testing::captureFor(5, "notes:1", 2, 1, " there")));

    // A rendered plan being replaced: Tab is swallowed, not passed to the app; the prior visible
    // text grew by a unit.
    Active extended = *session.state.as<Active>();
    extended.setAuthorizedVisibleSuggestionText(std::nullopt);
    extended.appendAuthorizedUnits({" there", " is"}, "test", 5);
    extended.chunk0.text = " there is a cat";
    extended.chunk0.facts = modelEvidence({" there", " is", " a", " cat"}, Termination::stopToken);
    const AutocompleteSessionUpdate replaced = session.finish(extended, {});
    EXPECT_EQ(replaced.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_EQ(decisionNames(replaced), (Names{"display.fitted", "display.visiblePrefixExtended"}));

    // Nothing fits: cleared, nothing captured.
    Active narrow = suggestion();
    narrow.placement = testing::placement(0);
    const AutocompleteSessionUpdate cleared = session.finish(narrow, {});
    EXPECT_EQ(cleared.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(cleared.tabCapture, AutocompleteTabCaptureUpdate::unavailable());

    // An override is used as it is, even an unchanged one.
    EXPECT_EQ(session.finish(rendered, {.tabCaptureOverride = AutocompleteTabCaptureUpdate::unchanged()}).tabCapture,
              AutocompleteTabCaptureUpdate::unchanged());
    EXPECT_EQ(session.finish(rendered, {.requiredReadScopeOverride = AutocompleteReadScope::fullContext}).requiredReadScope,
              AutocompleteReadScope::fullContext);
}

TEST_F(AutocompleteDisplayResolutionTest, TabCaptureIsHeldOpenAcrossATopUpGap) {
    // The accepted text used up what fits while the top-up still runs.
    Active gap = suggestion();
    gap.chunk0.text = "";
    gap.chunk0.facts.reset();
    gap.chunk1.modelState = Session::Chunk1ModelState::inFlightTopUp({.request = {.id = 9}});
    const AutocompleteSessionUpdate starved = session.finish(gap, {.preserveTabCaptureDuringTopUpGap = true});
    EXPECT_EQ(starved.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(starved.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_TRUE(session.state.as<Active>()->preserveTabCaptureUntilTopUpDisplay);

    // The top-up's text arrives and is shown: still swallowed (not rendered yet), the gap is over.
    Active filled = *session.state.as<Active>();
    filled.chunk0.text = " there is a";
    filled.chunk0.facts = modelEvidence({" there", " is", " a"}, Termination::stopToken);
    filled.chunk1.modelState = Session::Chunk1ModelState::absent();
    const AutocompleteSessionUpdate shown = session.finish(filled, {});
    EXPECT_TRUE(shown.display.is<AutocompleteDisplayUpdate::Show>());
    EXPECT_EQ(shown.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_FALSE(session.state.as<Active>()->preserveTabCaptureUntilTopUpDisplay);

    // Without a top-up in flight, a display that cannot be rendered ends the preservation.
    Active suspended = suggestion();
    suspended.preserveTabCaptureUntilTopUpDisplay = true;
    suspended.displaySuspendedUntilSurfaceProof = true;
    const AutocompleteSessionUpdate notRenderable = session.finish(suspended, {.preserveTabCaptureDuringTopUpGap = true});
    EXPECT_EQ(notRenderable.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_FALSE(session.state.as<Active>()->preserveTabCaptureUntilTopUpDisplay);
}

TEST_F(AutocompleteDisplayResolutionTest, DeferredCommitRetriesOnlyWhatDiffersFromTheScreen) {
    // Idle with nothing committed, then with a plan still on screen.
    EXPECT_EQ(session.retryDeferredDisplayCommit(), AutocompleteSessionUpdate::unchanged());
    const SuggestionDisplayPlan committed = testing::handoffPlan(5, "notes:1", 2, "Hi", {" there"});
    session.bootstrapCommittedPhysicalDisplay(committed, testing::readySurface("notes:1", 2, "Hi"));
    const AutocompleteSessionUpdate clear = session.retryDeferredDisplayCommit();
    EXPECT_EQ(clear, AutocompleteSessionUpdate::make(
                         {.display = AutocompleteDisplayUpdate::clear(),
                          .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                          .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                          .clearSurfaceID = "notes:1",
                          .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                          .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                          .decisions = {AutocompleteSessionDecision("display.deferredCommitRetried")}}));
    EXPECT_TRUE(session.state.is<Session::State::Idle>());

    // Latest and rendered plans differ, but an acceptance is being typed.
    Active accepting = suggestion();
    session.display(accepting, std::nullopt);
    accepting.inFlightAcceptance = Session::InFlightAcceptance{};
    session.state = Session::State::active(accepting);
    EXPECT_EQ(session.retryDeferredDisplayCommit(), AutocompleteSessionUpdate::unchanged());

    // The same plan resolved and rendered: nothing to retry.
    Active settled = suggestion();
    session.display(settled, std::nullopt);
    confirmRender(settled);
    session.state = Session::State::active(settled);
    EXPECT_EQ(session.retryDeferredDisplayCommit(), AutocompleteSessionUpdate::unchanged());

    // A resolved plan not yet on screen is finished again; on a projected read without fitting
    // text the scope stays the surface's.
    Active pending = suggestion();
    session.display(pending, std::nullopt);
    session.state = Session::State::active(pending);
    const AutocompleteSessionUpdate again = session.retryDeferredDisplayCommit();
    EXPECT_EQ(decisionNames(again), (Names{"display.deferredCommitRetried", "display.fitted"}));
    pending.surfaceProof.proofKind = SuggestionSurfaceProofKind::projected;
    pending.placement = testing::placement(0);
    session.state = Session::State::active(pending);
    const AutocompleteSessionUpdate projected = session.retryDeferredDisplayCommit();
    EXPECT_EQ(projected.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(projected.requiredReadScope, AutocompleteReadScope::surfaceOnly);
}

}  // namespace
}  // namespace corvaline
