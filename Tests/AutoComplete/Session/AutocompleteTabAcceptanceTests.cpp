// The Tab road end to end on a shown suggestion: preparation, settlement of the injected unit, the
// next live read, and every way an acceptance fails.

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/AutoComplete/AutocompleteTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::decisionNames;
using testing::readySurface;
using Session = AutocompleteSession;

const std::string surfaceID = "mail:compose";

Session::DisplayPlan shownPlan() {
    return {.displayID = 1,
            .surfaceID = surfaceID,
            .revisionId = 1,
            .basePrompt = "Body: Hello",
            .expectedDraft = "Hello",
            .suggestionText = " world again",
            .acceptanceUnits = {" world", " again"},
            .fittedPlacement = testing::placement(400),
            .requiredInlineWidth = 96,
            .acceptedUnitCount = 0};
}

// 'Hello' in the field, ' world again' rendered and authorized.
Session renderedSession() {
    Session session = testing::makeSession();
    Session::ActiveSuggestion active;
    active.surfaceID = surfaceID;
    active.revisionId = 1;
    active.basePrompt = Session::ActiveBasePrompt::joined("Body: ", "Hello");
    active.lastProvenDraft = "Hello";
    active.displayID = 1;
    active.surfaceProof = readySurface(surfaceID, 1, "Hello");
    active.placement = testing::placement(400);
    active.chunk0.text = " world again";
    active.latestDisplayPlan = shownPlan();
    active.renderedDisplayPlan = shownPlan();
    active.localVisibleSuggestionText = " world again";
    active.appendAuthorizedUnits({" world", " again"}, "rendered", 1);
    active.setAuthorizedVisibleSuggestionText(" world again");
    session.nextDisplayID = 2;
    session.state = Session::State::active(active);
    return session;
}

SuggestionAcceptanceToken token(int64_t nextAcceptedUnitCount, const std::string& unit, uint64_t displayID = 1) {
    return *SuggestionAcceptanceToken::make(displayID, surfaceID, 1, nextAcceptedUnitCount, unit);
}

// The surface the pipeline expects after typing the unit.
SuggestionSurfaceState projectedAfter(uint64_t revisionId, const std::string& draft, const std::string& base) {
    SuggestionSurfaceState proof = readySurface(surfaceID, revisionId, draft);
    proof.proofKind = SuggestionSurfaceProofKind::projected;
    proof.projectionBaseDraft = base;
    return proof;
}

TEST(AutocompleteTabAcceptance, CheckingAPreparationChangesNothingAndAgreesWithIt) {
    Session session = renderedSession();
    const Session before = session;
    const SuggestionSurfaceState surface = readySurface(surfaceID, 1, "Hello");
    EXPECT_TRUE(session.canPrepareAcceptance(surface, token(1, " world")));
    EXPECT_TRUE(session.canPrepareAcceptance(surface, token(1, " world")));
    EXPECT_FALSE(session.canPrepareAcceptance(surface, token(2, " again")));     // skips a unit
    EXPECT_FALSE(session.canPrepareAcceptance(surface, token(1, " again")));     // not the next unit
    EXPECT_FALSE(session.canPrepareAcceptance(surface, token(1, " world", 7)));  // another display
    EXPECT_EQ(session, before);
}

TEST(AutocompleteTabAcceptance, PreparationFreezesTheDisplayAndRefusesASecondTab) {
    Session session = renderedSession();
    const SuggestionSurfaceState surface = readySurface(surfaceID, 1, "Hello");
    const std::optional<AutocompletePreparedAcceptance> prepared = session.prepareAcceptance(surface, token(1, " world"));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->textToInject(), " world");
    EXPECT_EQ(prepared->acceptedText(), " world");
    EXPECT_EQ(prepared->interaction,
              SuggestionInteraction::acceptedRenderedPrefix(1, surfaceID, 1, 1, " world"));
    const auto* active = session.state.as<Session::ActiveSuggestion>();
    ASSERT_TRUE(active && active->inFlightAcceptance);
    EXPECT_EQ(active->inFlightAcceptance->displayPlan, shownPlan());

    const Session frozen = session;
    EXPECT_FALSE(session.prepareAcceptance(surface, token(1, " world")));
    EXPECT_EQ(session, frozen);
}

TEST(AutocompleteTabAcceptance, PendingAcceptedTextBlocksTheNextInjection) {
    Session session = renderedSession();
    session.state.as<Session::ActiveSuggestion>()->pendingAcceptedText = " world";
    EXPECT_FALSE(session.canPrepareAcceptance(readySurface(surfaceID, 1, "Hello world"), token(1, " world")));
}

// The fed-back proof carries the draft after injection; a plain Tab must settle, not end the
// suggestion.
TEST(AutocompleteTabAcceptance, AnInjectedUnitFedBackWithTheProjectedSurfaceIsAccepted) {
    Session session = renderedSession();
    const std::optional<AutocompletePreparedAcceptance> prepared =
        session.prepareAcceptance(readySurface(surfaceID, 1, "Hello"), token(1, " world"));
    ASSERT_TRUE(prepared);

    const AutocompleteSessionUpdate update =
        session.handle(prepared->interaction, projectedAfter(2, "Hello world", "Hello"));
    ASSERT_FALSE(decisionNames(update).empty());
    EXPECT_EQ(decisionNames(update).front(), "tab.accepted");
    EXPECT_EQ(update.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    const auto* active = session.state.as<Session::ActiveSuggestion>();
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->inFlightAcceptance);
    EXPECT_EQ(active->displayID, 2u);
    EXPECT_EQ(active->pendingAcceptedText, " world");
    EXPECT_EQ(active->chunk0.text, " again");
    EXPECT_EQ(active->localVisibleSuggestionText, " again");
    EXPECT_EQ(active->nextAuthorizedAcceptanceUnit(), " again");
}

TEST(AutocompleteTabAcceptance, AFedBackDraftThatDoesNotExtendTheProvenDraftEndsTheSuggestion) {
    Session session = renderedSession();
    const std::optional<AutocompletePreparedAcceptance> prepared =
        session.prepareAcceptance(readySurface(surfaceID, 1, "Hello"), token(1, " world"));
    ASSERT_TRUE(prepared);
    const AutocompleteSessionUpdate update = session.handle(prepared->interaction, projectedAfter(2, "Help world", "Help"));
    EXPECT_EQ(decisionNames(update), std::vector<std::string>{"candidate.terminal"});
    EXPECT_EQ(update.clearSurfaceID, surfaceID);
    EXPECT_TRUE(session.state.is<Session::State::Idle>());
}

TEST(AutocompleteTabAcceptance, WithoutAFedBackProofTheSuggestionEnds) {
    Session session = renderedSession();
    const std::optional<AutocompletePreparedAcceptance> prepared =
        session.prepareAcceptance(readySurface(surfaceID, 1, "Hello"), token(1, " world"));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(decisionNames(session.handle(prepared->interaction, std::nullopt)),
              std::vector<std::string>{"candidate.terminal"});
}

TEST(AutocompleteTabAcceptance, ARenderRefusalDuringAnAcceptanceEndsTheSuggestion) {
    Session session = renderedSession();
    ASSERT_TRUE(session.prepareAcceptance(readySurface(surfaceID, 1, "Hello"), token(1, " world")));
    const AutocompleteSessionUpdate update = session.handle(
        SuggestionInteraction::displayRenderRejected(1, surfaceID, 1, SuggestionRenderRejectionReason::expectedDraftMismatch()),
        std::nullopt);
    EXPECT_EQ(decisionNames(update),
              (std::vector<std::string>{"display.renderRejectedDuringAcceptance", "candidate.terminal"}));
    EXPECT_EQ(update.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(update.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_TRUE(session.state.is<Session::State::Idle>());
}

TEST(AutocompleteTabAcceptance, FailuresGiveUpTheSessionAlike) {
    struct Case {
        std::optional<SuggestionSurfaceState> proof;
        std::optional<std::string> clearSurfaceID;
        AutocompleteCancellationCachePolicy cachePolicy;
    };
    const std::vector<Case> cases = {
        {readySurface(surfaceID, 2, "Hello"), surfaceID, AutocompleteCancellationCachePolicy::preserveCache},
        {std::nullopt, surfaceID, AutocompleteCancellationCachePolicy::preserveCache},
        {readySurface("chat:other", 2, "Hi"), "chat:other", AutocompleteCancellationCachePolicy::invalidateCache},
    };
    for (const Case& c : cases) {
        Session failed = renderedSession();
        ASSERT_TRUE(failed.prepareAcceptance(readySurface(surfaceID, 1, "Hello"), token(1, " world")));
        failed.surfaceRefreshCoordinator.rememberTextMutation(" ", 0, readySurface(surfaceID, 1, "Hello"));
        Session posted = failed;
        Session unprepared = failed;

        const AutocompleteSessionUpdate update = failed.handleAcceptanceInjectionFailed(c.proof, "refused", false);
        EXPECT_EQ(decisionNames(update), std::vector<std::string>{"acceptance.injectionFailed"});
        EXPECT_EQ(update.display, AutocompleteDisplayUpdate::clear());
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::cancelActiveRequest);
        EXPECT_EQ(update.cancellationCachePolicy, c.cachePolicy);
        EXPECT_EQ(update.clearSurfaceID, c.clearSurfaceID);
        EXPECT_EQ(update.requiredReadScope, AutocompleteReadScope::fullContext);
        EXPECT_FALSE(update.surfaceProof);
        EXPECT_TRUE(failed.state.is<Session::State::Idle>());
        EXPECT_FALSE(failed.surfaceRefreshCoordinator.pendingTextMutation);

        EXPECT_EQ(posted.handleAcceptanceInjectionFailed(c.proof, "posted", true), update);
        AutocompleteSessionUpdate preparation = unprepared.handleAcceptancePreparationFailed(c.proof, "nil");
        EXPECT_EQ(decisionNames(preparation), std::vector<std::string>{"acceptance.preparationFailed"});
        preparation.decisions = update.decisions;
        EXPECT_EQ(preparation, update);
    }

    Session idle = testing::makeSession();
    const AutocompleteSessionUpdate update = idle.handleAcceptanceInjectionFailed(std::nullopt, "refused", false);
    EXPECT_FALSE(update.clearSurfaceID);
    EXPECT_EQ(update.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
}

TEST(AutocompleteTabAcceptance, AnInjectionNeverAttemptedThawsTheDisplayForTheNextTab) {
    Session session = renderedSession();
    const SuggestionSurfaceState surface = readySurface(surfaceID, 1, "Hello");
    ASSERT_TRUE(session.prepareAcceptance(surface, token(1, " world")));

    const AutocompleteSessionUpdate update = session.handleAcceptanceInjectionNotAttempted(surface, "notPosted");
    ASSERT_FALSE(decisionNames(update).empty());
    EXPECT_EQ(decisionNames(update).front(), "acceptance.injectionNotAttempted");
    EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    EXPECT_FALSE(update.modelRequest);
    const auto* active = session.state.as<Session::ActiveSuggestion>();
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->inFlightAcceptance);
    EXPECT_TRUE(session.canPrepareAcceptance(surface, token(1, " world")));

    // Nothing in flight: nothing to do.
    const Session settled = session;
    EXPECT_EQ(session.handleAcceptanceInjectionNotAttempted(surface, "again"), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(session, settled);
}

TEST(AutocompleteTabAcceptance, ANotAttemptedReportAdoptsOnlyAProofThatCanShowTheSuggestion) {
    SuggestionSurfaceState older = readySurface(surfaceID, 0, "Hello");
    SuggestionSurfaceState cannotInject = readySurface(surfaceID, 3, "Hello");
    cannotInject.canInject = false;
    SuggestionSurfaceState projected = projectedAfter(3, "Hello", "Hello");
    for (const auto& [proof, adopted] : std::vector<std::pair<SuggestionSurfaceState, bool>>{
             {older, false}, {cannotInject, false}, {readySurface("chat:other", 3, "Hi"), false}, {projected, true}}) {
        Session session = renderedSession();
        ASSERT_TRUE(session.prepareAcceptance(readySurface(surfaceID, 1, "Hello"), token(1, " world")));
        session.handleAcceptanceInjectionNotAttempted(proof, "notPosted");
        const auto* active = session.state.as<Session::ActiveSuggestion>();
        ASSERT_TRUE(active);
        EXPECT_FALSE(active->inFlightAcceptance);
        EXPECT_EQ(active->revisionId, adopted ? 3u : 1u);
    }
}

TEST(AutocompleteTabAcceptance, AKeystrokeInAnotherFieldIsNotRememberedAgainstThisOne) {
    Session session = renderedSession();
    SuggestionInteraction::Keystroke keystroke{
        .surfaceID = "chat:other",
        .fromRevisionId = 4,
        .toRevisionId = 5,
        .insertedText = std::string("x"),
        .deletedCount = 0,
        .capturedUptimeNanoseconds = std::nullopt,
        .modifiers = {},
        .projectedSurfaceProof = std::nullopt,
        .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
        .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface};
    EXPECT_FALSE(session.keystrokeMutationSurface(keystroke, std::nullopt));
    EXPECT_EQ(session.keystrokeMutationSurface(keystroke, readySurface("chat:other", 4, "Hi")),
              readySurface("chat:other", 4, "Hi"));
    keystroke.surfaceID = surfaceID;
    EXPECT_EQ(session.keystrokeMutationSurface(keystroke, readySurface("chat:other", 4, "Hi")),
              readySurface(surfaceID, 1, "Hello"));

    keystroke.surfaceID = "chat:other";
    session.handle(SuggestionInteraction::keystroke(keystroke), std::nullopt);
    EXPECT_FALSE(session.surfaceRefreshCoordinator.pendingTextMutation);
}

}  // namespace
}  // namespace corvaline
