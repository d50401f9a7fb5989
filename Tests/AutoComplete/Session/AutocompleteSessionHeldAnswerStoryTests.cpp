// One chat field from idle through the session's real roads: the silent request for the empty
// field, the model's answer held while nothing can be shown, typing before the caret is placed,
// the promotion once the field can show it, and the surface reads an active suggestion meets.

#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/SurfaceUpdateTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

const Tokens answerTokens{"Are", " you", " free", " today?"};

Session::ActiveSuggestion& activeOf(Session& session) { return *session.state.as<Session::ActiveSuggestion>(); }

// The output side reports the plan it was asked to show as drawn.
void confirmShown(Session& session, const AutocompleteSessionUpdate& update) {
    const SuggestionDisplayPlan* shown = update.display.shownPlan();
    ASSERT_TRUE(shown);
    Session::ActiveSuggestion& active = activeOf(session);
    ASSERT_TRUE(sessionrules::markRenderedDisplay(shown->displayID(), shown->surfaceID(), shown->revisionId(), *shown,
                                                  active.placement, active));
}

// Idle -> silent request -> held answer -> typed "Are yo" before the caret was placed.
Session typedIntoHeldAnswer() {
    Session session = makeSession();
    session.update(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    session.receive(completedChunk(1, answerTokens));
    session.update(contractFor(field, 2, "Are yo"), unplacedSurface(field, 2, "Are yo"));
    return session;
}

TEST(AutocompleteSessionHeldAnswerStory, TheSilentAnswerIsHeldFollowedAndPromotedWithTheTypedTextConsumed) {
    Session session = makeSession();
    const AutocompleteSessionUpdate silent = session.update(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    EXPECT_EQ(decisionNames(silent), Names{"model.silentInitialRequest"});
    ASSERT_TRUE(silent.modelRequest);
    EXPECT_EQ(silent.modelRequest->id, 1u);
    EXPECT_TRUE(waitingOf(session).isSilent);

    // The same empty field again is a recheck, which takes no request identifier.
    const AutocompleteSessionUpdate recheck = session.update(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    EXPECT_EQ(decisionNames(recheck), Names{"surface.recheckedSilentInitial"});
    EXPECT_TRUE(recheck.tabCapture.is<AutocompleteTabCaptureUpdate::Unchanged>());
    EXPECT_EQ(session.nextRequestID, 2u);

    const AutocompleteSessionUpdate held = session.receive(completedChunk(1, answerTokens));
    EXPECT_EQ(decisionNames(held), (Names{"candidate.qualityAccepted", "model.initialChunkHeld"}));
    ASSERT_TRUE(session.state.is<Session::HiddenInitialCandidate>());
    EXPECT_EQ(hiddenOf(session).chunk, "Are you free today?");

    // Typing along the held answer before the caret is placed keeps it, hidden.
    const AutocompleteSessionUpdate typed =
        session.update(contractFor(field, 2, "Are yo"), unplacedSurface(field, 2, "Are yo"));
    EXPECT_EQ(decisionNames(typed), Names{"surface.recheckedHiddenInitial"});
    EXPECT_TRUE(typed.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_EQ(hiddenOf(session).promptUserDraft, "Are yo");

    // The caret is placed: the rest of the answer is shown, the typed part consumed.
    const uint64_t displayID = session.nextDisplayID;
    const AutocompleteSessionUpdate promoted = session.updateSurface(readySurface(field, 3, "Are yo"));
    ASSERT_TRUE(promoted.display.shownPlan()) << ::testing::PrintToString(decisionNames(promoted));
    EXPECT_EQ(decisionNames(promoted).front(), "model.hiddenInitialPromoted");
    EXPECT_EQ(promoted.display.shownPlan()->suggestionText(), "u free today?");
    EXPECT_EQ(promoted.display.shownPlan()->displayID(), displayID);
    EXPECT_EQ(session.nextDisplayID, displayID + 1);
    const Session::ActiveSuggestion& active = activeOf(session);
    EXPECT_EQ(active.chunk0.text, "u free today?");
    EXPECT_EQ(active.logicalCandidateConsumedPrefix, "Are yo");
    EXPECT_EQ(active.modelContinuationOriginPrompt, std::string(context));
    EXPECT_EQ(active.basePrompt.text(), std::string(context) + "Are yo");
    EXPECT_EQ(active.chunk0.factsSource, Session::ModelChunkFactsSource::inheritedFromHiddenChunk);
    // Requests so far: the silent one, and at most the top-up the promotion asked for.
    EXPECT_EQ(session.nextRequestID, promoted.modelRequest ? 3u : 2u);
}

TEST(AutocompleteSessionHeldAnswerStory, TheWritingUpdatePromotesOrRestartsTheHeldAnswer) {
    Session promoted = typedIntoHeldAnswer();
    const AutocompleteSessionUpdate shown = promoted.update(contractFor(field, 3, "Are yo"), readySurface(field, 3, "Are yo"));
    EXPECT_EQ(decisionNames(shown).front(), "model.hiddenInitialPromoted");
    EXPECT_TRUE(promoted.state.is<Session::ActiveSuggestion>());

    // A new context for the same field: a fresh request, the cache kept.
    Session restarted = typedIntoHeldAnswer();
    const AutocompleteSessionUpdate restart =
        restarted.update(contractFor(field, 3, "Are yo", {}, "Thread: dinner\nMe: "), readySurface(field, 3, "Are yo"));
    EXPECT_EQ(decisionNames(restart), Names{"model.initialRequest"});
    EXPECT_EQ(restart.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(restart.clearSurfaceID, std::optional<std::string>(field));
    ASSERT_TRUE(restart.modelRequest);
    EXPECT_EQ(restart.modelRequest->id, 2u);
    EXPECT_FALSE(waitingOf(restarted).displaySuspendedUntilSurfaceProof);

    // An older read of the held answer's field changes nothing.
    Session stale = typedIntoHeldAnswer();
    const Session beforeStale = stale;
    EXPECT_EQ(stale.update(contractFor(field, 1, "Are yo"), readySurface(field, 1, "Are yo")),
              AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(stale, beforeStale);

    // Another field: the held answer's field is cleared and the cache invalidated.
    Session moved = typedIntoHeldAnswer();
    const AutocompleteSessionUpdate elsewhere = moved.update(contractFor(otherField, 1, "Hey"), readySurface(otherField, 1, "Hey"));
    EXPECT_EQ(decisionNames(elsewhere), Names{"model.initialRequest"});
    EXPECT_EQ(elsewhere.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_EQ(elsewhere.clearSurfaceID, std::optional<std::string>(field));
    EXPECT_EQ(waitingOf(moved).surfaceID, otherField);

    // A held answer made under another generation policy is replaced by one under the default.
    Session otherPolicy = typedIntoHeldAnswer();
    otherPolicy.state.as<Session::HiddenInitialCandidate>()->generationPolicy = AutocompleteGenerationPolicy::withMaxChunkTokens(8);
    const AutocompleteSessionUpdate replaced =
        otherPolicy.update(contractFor(field, 3, "Are yo"), readySurface(field, 3, "Are yo"));
    EXPECT_EQ(decisionNames(replaced), Names{"model.initialRequest"});
    EXPECT_EQ(replaced.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    ASSERT_TRUE(replaced.modelRequest);
    EXPECT_EQ(replaced.modelRequest->generationPolicy, otherPolicy.configuration.defaultGenerationPolicy());
}

TEST(AutocompleteSessionHeldAnswerStory, APromotedAnswerThatDoesNotFitStaysActiveWithNothingShown) {
    Session session = typedIntoHeldAnswer();
    const AutocompleteSessionUpdate narrow = session.updateSurface(readySurface(field, 3, "Are yo", placement(5)));
    const Names names = decisionNames(narrow);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "model.hiddenInitialPromoted");
    EXPECT_EQ((Names{names.end() - 2, names.end()}), (Names{"display.inlineUnavailable", "display.cleared"}));
    EXPECT_TRUE(narrow.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_TRUE(session.state.is<Session::ActiveSuggestion>());
}

TEST(AutocompleteSessionHeldAnswerStory, AWaitingRequestAdoptsAReadWhoseTrailingSpaceTheHostCollapsed) {
    Session session = makeSession();
    session.update(contractFor(field, 1, "See you"), unplacedSurface(field, 1, "See you"));
    // The system typed the space itself, as a projected keystroke.
    SuggestionSurfaceState projected = readySurface(field, 2, "See you ");
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft = "See you";
    EXPECT_EQ(decisionNames(session.updateSurface(projected, std::string(" "))),
              (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));

    // The app shows the draft without the trailing space; the system keeps its own projection.
    const AutocompleteSessionUpdate collapsed = session.updateSurface(readySurface(field, 3, "See you"));
    EXPECT_EQ(decisionNames(collapsed), Names{"surface.recheckedWaitingInitial"});
    ASSERT_TRUE(collapsed.surfaceProof);
    EXPECT_EQ(collapsed.surfaceProof->draft, "See you ");
    EXPECT_EQ(collapsed.surfaceProof->proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(waitingOf(session).revisionId, 3u);
    EXPECT_TRUE(waitingOf(session).placement);
    EXPECT_FALSE(waitingOf(session).displaySuspendedUntilSurfaceProof);
    EXPECT_EQ(session.nextRequestID, 2u);
}

TEST(AutocompleteSessionHeldAnswerStory, SurfaceReadsKeepRefitOrSuspendTheActiveSuggestion) {
    Session session = typedIntoHeldAnswer();
    const AutocompleteSessionUpdate promoted = session.updateSurface(readySurface(field, 3, "Are yo"));
    confirmShown(session, promoted);
    const uint64_t shownID = activeOf(session).displayID;

    // The same read again: what is on screen stays, and Tab is offered for its first unit.
    const AutocompleteSessionUpdate kept = session.updateSurface(readySurface(field, 3, "Are yo"));
    EXPECT_EQ(decisionNames(kept), Names{"surface.recheckedActive"});
    EXPECT_TRUE(kept.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_TRUE(kept.tabCapture.is<AutocompleteTabCaptureUpdate::Available>());
    EXPECT_EQ(activeOf(session).displayID, shownID);

    // A lower revision never changes anything.
    const Session beforeStale = session;
    EXPECT_EQ(session.updateSurface(readySurface(field, 2, "Are")), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(session, beforeStale);

    // The caret moved down a line: refitted under a new display identity.
    SuggestionPlacement moved = placement(400);
    moved.caretRect.y += 20;
    const AutocompleteSessionUpdate refit = session.updateSurface(readySurface(field, 4, "Are yo", moved));
    EXPECT_EQ(decisionNames(refit).front(), "surface.recheckedActive");
    ASSERT_TRUE(refit.display.shownPlan());
    EXPECT_EQ(refit.display.shownPlan()->displayID(), shownID + 1);
    EXPECT_EQ(session.nextDisplayID, shownID + 2);

    // The field stops taking injected text: the display is cleared, the suggestion kept.
    const AutocompleteSessionUpdate suspended = session.updateSurface(readOnlySurface(field, 5, "Are yo"));
    EXPECT_EQ(decisionNames(suspended).front(), "surface.recheckedActive");
    EXPECT_TRUE(suspended.display.is<AutocompleteDisplayUpdate::Clear>());
    ASSERT_TRUE(session.state.is<Session::ActiveSuggestion>());
    EXPECT_TRUE(activeOf(session).displaySuspendedUntilSurfaceProof);

    // Once it can again, the suggestion comes back under a new identity.
    const AutocompleteSessionUpdate back = session.updateSurface(readySurface(field, 6, "Are yo"));
    ASSERT_TRUE(back.display.shownPlan());
    EXPECT_EQ(back.display.shownPlan()->displayID(), shownID + 2);
}

TEST(AutocompleteSessionHeldAnswerStory, SurfaceReadsThatDropTheActiveSuggestion) {
    Session diverged = typedIntoHeldAnswer();
    diverged.updateSurface(readySurface(field, 3, "Are yo"));
    const AutocompleteSessionUpdate dropped = diverged.updateSurface(readySurface(field, 4, "Is it"));
    EXPECT_EQ(decisionNames(dropped), Names{"surface.activeDropped"});
    EXPECT_EQ(dropped.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(dropped.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_TRUE(diverged.state.is<Session::State::Idle>());

    Session emptied = typedIntoHeldAnswer();
    emptied.updateSurface(readySurface(field, 3, "Are yo"));
    const AutocompleteSessionUpdate empty = emptied.updateSurface(readySurface(field, 4, ""));
    EXPECT_EQ(decisionNames(empty), Names{"candidate.dropped"});
    EXPECT_EQ(empty.clearSurfaceID, std::optional<std::string>(field));

    Session elsewhere = typedIntoHeldAnswer();
    elsewhere.updateSurface(readySurface(field, 3, "Are yo"));
    EXPECT_EQ(elsewhere.updateSurface(readySurface(otherField, 1, "Hello")), AutocompleteSessionUpdate::clearHard());
    EXPECT_TRUE(elsewhere.state.is<Session::State::Idle>());
}

}  // namespace
}  // namespace corvaline::testing
