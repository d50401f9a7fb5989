// A character typed while the first answer is pending: the keystroke's projected field is taken as
// if it had been read, so the request in flight or the held answer follows the typing, is asked
// again, or is restarted, without waiting for the next read of the field.

#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/SurfaceUpdateTestSupport.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Keystroke = SuggestionInteraction::Keystroke;
using Behavior = SuggestionKeystrokeUnsupportedProjectionBehavior;

const Tokens answer{"Are", " you", " free", " today?"};

// `typed` pressed on `before` at `fromRevision`, with the field the adapter projects after it.
Keystroke typedKey(const std::string& before, const std::string& typed, uint64_t fromRevision, bool showable = true) {
    SuggestionSurfaceState proof = showable ? readySurface(field, fromRevision + 1, before + typed)
                                            : unplacedSurface(field, fromRevision + 1, before + typed);
    proof.proofKind = SuggestionSurfaceProofKind::projected;
    proof.projectionBaseDraft = before;
    return {.surfaceID = field,
            .fromRevisionId = fromRevision,
            .toRevisionId = fromRevision + 1,
            .insertedText = typed,
            .deletedCount = 0,
            .capturedUptimeNanoseconds = std::nullopt,
            .modifiers = {},
            .projectedSurfaceProof = proof,
            .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
            .unsupportedProjectionBehavior = Behavior::preserveSurface};
}

AutocompleteSessionUpdate press(Session& session, const Keystroke& keystroke) {
    return session.handle(SuggestionInteraction::keystroke(keystroke), std::nullopt);
}

// A silent request for the empty field, answered while the caret could not be placed.
Session heldAnswerSession() {
    Session session = makeSession();
    session.update(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    holdAnswer(session, answer);
    return session;
}

TEST(AutocompleteProjectedInsertion, AWaitingRequestRecordsTheTypedTextAndKeepsItsRequest) {
    Session session = makeSession();
    const AutocompleteSessionUpdate started = session.update(contractFor(field, 1, "Are yo"), readySurface(field, 1, "Are yo"));
    ASSERT_TRUE(started.modelRequest);
    EXPECT_EQ(started.modelRequest->id, 1u);

    const Keystroke key = typedKey("Are yo", "u", 1);
    const AutocompleteSessionUpdate typed = press(session, key);
    EXPECT_EQ(decisionNames(typed), (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
    EXPECT_TRUE(typed.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_FALSE(typed.modelRequest);
    EXPECT_EQ(typed.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    EXPECT_EQ(typed.surfaceProof, key.projectedSurfaceProof);
    EXPECT_EQ(typed.requiredReadScope, AutocompleteReadScope::surfaceOnly);

    ASSERT_TRUE(session.state.is<Session::WaitingInitial>());
    const Session::WaitingInitial& waiting = waitingOf(session);
    EXPECT_EQ(waiting.draft, "Are you");
    EXPECT_EQ(waiting.revisionId, 2u);
    EXPECT_EQ(waiting.promptUserDraft, "Are you");
    EXPECT_EQ(waiting.prompt, std::string(context) + "Are you");
    EXPECT_EQ(waiting.surfaceProof, *key.projectedSurfaceProof);
    EXPECT_FALSE(waiting.displaySuspendedUntilSurfaceProof);
    // The request runs on for what it was made for.
    EXPECT_EQ(waiting.request.id, 1u);
    EXPECT_EQ(waiting.requestContext.promptUserDraft, "Are yo");
    EXPECT_EQ(session.nextRequestID, 2u);

    // Its answer is matched against the typed-ahead character: only the rest is offered.
    const AutocompleteSessionUpdate answered = session.receive(completedChunk(1, {"u", " free", " today?"}));
    ASSERT_TRUE(answered.display.shownPlan()) << ::testing::PrintToString(decisionNames(answered));
    EXPECT_EQ(answered.display.shownPlan()->expectedDraft(), "Are you");
    EXPECT_EQ(answered.display.shownPlan()->suggestionText(), " free today?");
}

TEST(AutocompleteProjectedInsertion, ASilentRequestIsAskedAgainOnceAVisibleCharacterIsTyped) {
    Session session = makeSession();
    const AutocompleteSessionUpdate silent = session.update(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    EXPECT_EQ(decisionNames(silent), Names{"model.silentInitialRequest"});

    const AutocompleteSessionUpdate typed = press(session, typedKey("", "H", 1, false));
    EXPECT_EQ(decisionNames(typed), (Names{"model.initialRequestReanchored", "model.initialRequest"}));
    EXPECT_TRUE(typed.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_EQ(typed.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
    EXPECT_EQ(typed.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(typed.clearSurfaceID, std::optional<std::string>(field));
    ASSERT_TRUE(typed.modelRequest);
    EXPECT_EQ(typed.modelRequest->id, 2u);
    EXPECT_EQ(typed.modelRequest->revisionId, 2u);
    EXPECT_EQ(typed.modelRequest->prompt, std::string(context) + "H");
    EXPECT_EQ(typed.modelRequest->requiredPromptSuffix, "H");
    EXPECT_EQ(session.nextRequestID, 3u);

    const Session::WaitingInitial& waiting = waitingOf(session);
    EXPECT_FALSE(waiting.isSilent);
    EXPECT_EQ(waiting.request, *typed.modelRequest);
    EXPECT_EQ(waiting.requestContext.promptUserDraft, "H");
    EXPECT_EQ(waiting.requestContext.surfaceDraft, "H");
    EXPECT_TRUE(waiting.displaySuspendedUntilSurfaceProof);
}

TEST(AutocompleteProjectedInsertion, TypingAlongAHeldAnswerKeepsItHiddenThenShowsTheRestOnceTheCaretIsPlaced) {
    Session session = heldAnswerSession();
    EXPECT_EQ(session.nextRequestID, 2u);

    const AutocompleteSessionUpdate kept = press(session, typedKey("", "A", 1, false));
    EXPECT_EQ(decisionNames(kept), Names{"surface.recheckedHiddenInitial"});
    EXPECT_FALSE(kept.modelRequest);
    ASSERT_TRUE(session.state.is<Session::HiddenInitialCandidate>());
    EXPECT_EQ(hiddenOf(session).draft, "A");
    EXPECT_EQ(hiddenOf(session).revisionId, 2u);
    EXPECT_EQ(hiddenOf(session).promptUserDraft, "A");
    EXPECT_EQ(hiddenOf(session).chunkPromptUserDraft, "");
    EXPECT_EQ(hiddenOf(session).chunk, "Are you free today?");

    // The next key lands where the caret can be placed: the held answer is shown past the typing.
    const Keystroke key = typedKey("A", "r", 2);
    const AutocompleteSessionUpdate promoted = press(session, key);
    ASSERT_TRUE(promoted.display.shownPlan()) << ::testing::PrintToString(decisionNames(promoted));
    EXPECT_EQ(decisionNames(promoted).front(), "model.hiddenInitialPromoted");
    EXPECT_EQ(promoted.display.shownPlan()->expectedDraft(), "Ar");
    EXPECT_EQ(promoted.display.shownPlan()->suggestionText(), "e you free today");  // four units fit
    ASSERT_TRUE(session.state.is<Session::ActiveSuggestion>());
    const Session::ActiveSuggestion& active = *session.state.as<Session::ActiveSuggestion>();
    EXPECT_EQ(active.chunk0.text, "e you free today?");
    EXPECT_EQ(active.logicalCandidateConsumedPrefix, "Ar");
    EXPECT_EQ(active.surfaceProof, *key.projectedSurfaceProof);
    // No request but at most the top-up the promotion asks for.
    EXPECT_EQ(session.nextRequestID, promoted.modelRequest ? 3u : 2u);
}

TEST(AutocompleteProjectedInsertion, ACharacterTheHeldAnswerDoesNotContinueRestartsTheRequest) {
    Session session = heldAnswerSession();
    const AutocompleteSessionUpdate restarted = press(session, typedKey("", "W", 1, false));
    EXPECT_EQ(decisionNames(restarted), (Names{"candidate.dropped", "model.initialRequestReanchored"}));
    EXPECT_EQ(restarted.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
    EXPECT_EQ(restarted.clearSurfaceID, std::optional<std::string>(field));
    ASSERT_TRUE(restarted.modelRequest);
    EXPECT_EQ(restarted.modelRequest->id, 2u);
    EXPECT_EQ(restarted.modelRequest->revisionId, 2u);
    EXPECT_EQ(restarted.modelRequest->prompt, std::string(context) + "W");
    EXPECT_EQ(session.nextRequestID, 3u);
    ASSERT_TRUE(session.state.is<Session::WaitingInitial>());
    EXPECT_EQ(waitingOf(session).draft, "W");
    EXPECT_EQ(waitingOf(session).requestContext.promptUserDraft, "W");
    EXPECT_TRUE(waitingOf(session).displaySuspendedUntilSurfaceProof);
}

TEST(AutocompleteProjectedInsertion, AnInsertionWhoseProjectionCannotBeTrustedStillEndsThePendingWork) {
    struct Case {
        const char* label;
        bool held;
        Behavior behavior;
        std::string decision;
    };
    const std::vector<Case> cases = {
        {"waiting, surface kept", false, Behavior::preserveSurface, "model.initialRequestCancelled"},
        {"waiting, surface invalidated", false, Behavior::invalidateSurface, "session.unsupportedKeystrokeProjection"},
        {"held, surface kept", true, Behavior::preserveSurface, "model.initialRequestCancelled"},
        {"held, surface invalidated", true, Behavior::invalidateSurface, "session.unsupportedKeystrokeProjection"},
    };
    for (const Case& c : cases) {
        Session session = makeSession();
        if (c.held) {
            session = heldAnswerSession();
        } else {
            session.update(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
        }
        // The adapter projects a field that is not the typed one.
        Keystroke key = typedKey("", "A", 1, false);
        key.projectedSurfaceProof->draft = "B";
        key.unsupportedProjectionBehavior = c.behavior;
        const AutocompleteSessionUpdate update = press(session, key);
        EXPECT_EQ(decisionNames(update), Names{c.decision}) << c.label;
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::cancelActiveRequest) << c.label;
        EXPECT_FALSE(update.modelRequest) << c.label;
        EXPECT_TRUE(session.state.is<Session::State::Idle>()) << c.label;
    }
}

}  // namespace
}  // namespace corvaline::testing
