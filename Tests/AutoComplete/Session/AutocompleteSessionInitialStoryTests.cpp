// One field from idle: a silent request for the empty field, its answer held while the caret cannot
// be placed, typing that keeps, refreshes or restarts it, and the surface reads that follow.

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Tests/AutoComplete/Session/SurfaceUpdateTestSupport.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

const Tokens answer{"Are", " you", " free", " today?"};

// A silent request for the empty field, answered while nothing could be shown.
Session heldAnswerSession() {
    Session session = makeSession();
    session.updateEmptyDraft(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    holdAnswer(session, answer);
    return session;
}

TEST(AutocompleteSessionInitialStoryTest, TypingIntoTheHeldAnswerBeforeTheCaretIsPlacedKeepsItThenDivergingRestarts) {
    Session session = heldAnswerSession();
    EXPECT_EQ(session.nextRequestID, 2u);

    const AutocompleteSessionUpdate kept =
        session.updateNonDisplayReadyDraft(contractFor(field, 2, "Are y"), unplacedSurface(field, 2, "Are y"));
    EXPECT_EQ(decisionNames(kept), Names{"surface.recheckedHiddenInitial"});
    EXPECT_TRUE(kept.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_TRUE(kept.tabCapture.is<AutocompleteTabCaptureUpdate::Unavailable>());
    EXPECT_FALSE(kept.modelRequest);
    EXPECT_EQ(hiddenOf(session).promptUserDraft, "Are y");
    EXPECT_EQ(hiddenOf(session).chunkPromptUserDraft, "");
    EXPECT_EQ(hiddenOf(session).revisionId, 2u);

    // Placed but read-only: still not display-ready, the placement is stored all the same.
    session.updateNonDisplayReadyDraft(contractFor(field, 3, "Are yo"), readOnlySurface(field, 3, "Are yo"));
    EXPECT_TRUE(hiddenOf(session).placement);

    // A stale read changes nothing.
    const Session beforeStale = session;
    EXPECT_EQ(session.updateNonDisplayReadyDraft(contractFor(field, 2, "Are y"), unplacedSurface(field, 2, "Are y")),
              AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(session, beforeStale);

    const AutocompleteSessionUpdate restarted =
        session.updateNonDisplayReadyDraft(contractFor(field, 4, "Are we"), unplacedSurface(field, 4, "Are we"));
    EXPECT_EQ(decisionNames(restarted), Names{"model.initialRequest"});
    EXPECT_EQ(restarted.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(restarted.clearSurfaceID, std::optional<std::string>(field));
    ASSERT_TRUE(restarted.modelRequest);
    EXPECT_EQ(restarted.modelRequest->id, 2u);
    EXPECT_EQ(restarted.modelRequest->prompt, std::string(context) + "Are we");
    EXPECT_FALSE(waitingOf(session).isSilent);
    EXPECT_TRUE(waitingOf(session).displaySuspendedUntilSurfaceProof);
    EXPECT_EQ(session.nextRequestID, 3u);
}

TEST(AutocompleteSessionInitialStoryTest, APendingRequestBeforeDisplayIsKeptRecordingTypedAheadOrReplaced) {
    Session session = makeSession();
    const AutocompleteSessionUpdate started =
        session.updateNonDisplayReadyDraft(contractFor(field, 1, "See you"), unplacedSurface(field, 1, "See you"));
    EXPECT_EQ(decisionNames(started), Names{"model.initialRequest"});
    EXPECT_EQ(started.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_TRUE(waitingOf(session).displaySuspendedUntilSurfaceProof);

    const AutocompleteSessionUpdate same =
        session.updateNonDisplayReadyDraft(contractFor(field, 1, "See you"), unplacedSurface(field, 1, "See you"));
    EXPECT_EQ(decisionNames(same), Names{"surface.recheckedWaitingInitial"});

    const AutocompleteSessionUpdate typedAhead =
        session.updateNonDisplayReadyDraft(contractFor(field, 2, "See you t"), readOnlySurface(field, 2, "See you t"));
    EXPECT_EQ(decisionNames(typedAhead), (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
    EXPECT_TRUE(typedAhead.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_EQ(waitingOf(session).request.id, 1u);
    EXPECT_EQ(waitingOf(session).promptUserDraft, "See you t");
    EXPECT_EQ(waitingOf(session).requestContext.promptUserDraft, "See you");

    // Deleting into the request's own draft replaces it, without "preserved".
    const AutocompleteSessionUpdate replaced =
        session.updateNonDisplayReadyDraft(contractFor(field, 3, "See yo"), unplacedSurface(field, 3, "See yo"));
    EXPECT_EQ(decisionNames(replaced), Names{"model.initialRequest"});
    EXPECT_EQ(replaced.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(replaced.modelRequest->id, 2u);

    // Another field: the old one is cleared and the cache invalidated.
    const AutocompleteSessionUpdate moved =
        session.updateNonDisplayReadyDraft(contractFor(otherField, 1, "Ok"), unplacedSurface(otherField, 1, "Ok"));
    EXPECT_EQ(moved.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_EQ(moved.clearSurfaceID, std::optional<std::string>(field));
    EXPECT_EQ(moved.modelRequest->id, 3u);
}

TEST(AutocompleteSessionInitialStoryTest, TheFirstVisibleCharacterReanchorsASilentRequest) {
    Session session = makeSession();
    session.updateEmptyDraft(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));

    const AutocompleteSessionUpdate spaces =
        session.updateNonDisplayReadyDraft(contractFor(field, 2, "  "), unplacedSurface(field, 2, "  "));
    EXPECT_EQ(decisionNames(spaces), (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
    EXPECT_TRUE(waitingOf(session).isSilent);

    // The waiting draft is blank, so the first visible character re-anchors.
    const AutocompleteSessionUpdate reanchored =
        session.updateNonDisplayReadyDraft(contractFor(field, 3, "  H"), unplacedSurface(field, 3, "  H"));
    EXPECT_EQ(decisionNames(reanchored), (Names{"model.initialRequestReanchored", "model.initialRequest"}));
    EXPECT_EQ(reanchored.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(reanchored.modelRequest->id, 2u);
    EXPECT_FALSE(waitingOf(session).isSilent);
}

TEST(AutocompleteSessionInitialStoryTest, SurfaceReadsFollowAWaitingRequestWithoutAContract) {
    Session session = makeSession();
    session.updateEmptyDraft(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));

    // Stale: nothing at all changes.
    session.updateSurface(unplacedSurface(field, 3, ""));
    const Session beforeStale = session;
    EXPECT_EQ(session.updateSurface(unplacedSurface(field, 2, "x")), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(session, beforeStale);

    // Only an empty field keeps a silent request; spaces drop it.
    const AutocompleteSessionUpdate spaces = session.updateSurface(unplacedSurface(field, 4, " "));
    EXPECT_EQ(decisionNames(spaces), Names{"candidate.dropped"}) << "a blank non-empty draft is not the empty field";

    Session typing = makeSession();
    typing.updateEmptyDraft(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    const AutocompleteSessionUpdate reanchored = typing.updateSurface(unplacedSurface(field, 2, "H"));
    EXPECT_EQ(decisionNames(reanchored), (Names{"model.initialRequestReanchored", "model.initialRequest"}));
    ASSERT_TRUE(reanchored.modelRequest);
    EXPECT_EQ(reanchored.modelRequest->id, 2u);
    EXPECT_EQ(reanchored.modelRequest->prompt, std::string(context) + "H");
    EXPECT_EQ(reanchored.modelRequest->requiredPromptSuffix, std::optional<std::string>("H"));
    EXPECT_EQ(reanchored.clearSurfaceID, std::optional<std::string>(field));

    // Typed ahead of the re-anchored request: preserved, with the projected prompt.
    const AutocompleteSessionUpdate preserved = typing.updateSurface(unplacedSurface(field, 3, "Hi"));
    EXPECT_EQ(decisionNames(preserved), (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
    EXPECT_FALSE(preserved.modelRequest);
    EXPECT_EQ(waitingOf(typing).prompt, std::string(context) + "Hi");
    EXPECT_EQ(waitingOf(typing).request.id, 2u);
    EXPECT_EQ(typing.nextRequestID, 3u);

    // A read of the same draft on a surface that cannot show keeps the request suspended.
    const AutocompleteSessionUpdate same = typing.updateSurface(readOnlySurface(field, 4, "Hi"));
    EXPECT_EQ(decisionNames(same), Names{"surface.recheckedWaitingInitial"});
    EXPECT_TRUE(waitingOf(typing).displaySuspendedUntilSurfaceProof);

    // Trusted typing must match the field exactly; nothing is inferred when it does not.
    Session trusted = typing;
    const AutocompleteSessionUpdate mismatch = trusted.updateSurface(unplacedSurface(field, 5, "Hi  t"), std::string(" t"));
    EXPECT_EQ(mismatch.routingOutcome, AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged);
    EXPECT_EQ(decisionNames(mismatch), Names{"surface.waitingInitialDropped"});
    EXPECT_EQ(mismatch.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(mismatch.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_TRUE(trusted.state.is<Session::State::Idle>());

    const AutocompleteSessionUpdate matched = typing.updateSurface(unplacedSurface(field, 5, "Hi t"), std::string(" t"));
    EXPECT_EQ(decisionNames(matched), (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
    EXPECT_EQ(waitingOf(typing).promptUserDraft, "Hi t");
}

TEST(AutocompleteSessionInitialStoryTest, AReadLaggingBehindTheSystemsOwnTypingIsIgnored) {
    Session session = makeSession();
    session.updateNonDisplayReadyDraft(contractFor(field, 1, "See you"), unplacedSurface(field, 1, "See you"));
    // The system typed " t" through a projected keystroke.
    session.surfaceRefreshCoordinator.rememberTextMutation(std::string(" t"), 0, waitingOf(session).surfaceProof);
    SuggestionSurfaceState projected = unplacedSurface(field, 2, "See you t");
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft = "See you";
    session.updateSurface(projected, std::string(" t"));
    const Session before = session;

    const AutocompleteSessionUpdate lagging = session.updateSurface(unplacedSurface(field, 3, "See you"));
    EXPECT_EQ(decisionNames(lagging), Names{"surface.laggingTextMutationReadIgnored"});
    EXPECT_EQ(lagging.surfaceProof, std::optional<SuggestionSurfaceState>(projected));
    EXPECT_EQ(session.state, before.state);
}

TEST(AutocompleteSessionInitialStoryTest, TypedTextThePromptCannotAbsorbReanchorsOrDiverges) {
    // The window keeps four words and advances over the user's text.
    const WritingPromptProjectionConstraints window{.tailWindowPolicy = WritingPromptTailWindowPolicy(4, 0)};
    Session tail = makeSession();
    tail.updateNonDisplayReadyDraft(contractFor(field, 1, "one two", window, "Me: "), unplacedSurface(field, 1, "one two"));
    const AutocompleteSessionUpdate advanced = tail.updateSurface(unplacedSurface(field, 2, "one two three four"));
    EXPECT_EQ(decisionNames(advanced), Names{"model.initialRequestReanchored"});
    ASSERT_TRUE(advanced.modelRequest);
    EXPECT_EQ(advanced.modelRequest->id, 2u);
    EXPECT_EQ(waitingOf(tail).promptUserDraft, waitingOf(tail).requestContext.promptUserDraft);
    EXPECT_FALSE(AutocompleteUTF8Text::hasPrefix("one two", waitingOf(tail).promptUserDraft));

    const WritingPromptProjectionConstraints noNewlines{.invalidatesOnNewline = true};
    Session lines = makeSession();
    lines.updateNonDisplayReadyDraft(contractFor(field, 1, "Hi", noNewlines), unplacedSurface(field, 1, "Hi"));
    const AutocompleteSessionUpdate newline = lines.updateSurface(unplacedSurface(field, 2, "Hi\n"));
    EXPECT_EQ(newline.routingOutcome, AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged);
    EXPECT_EQ(newline.clearSurfaceID, std::optional<std::string>(field));
    EXPECT_EQ(lines.nextRequestID, 2u);
}

TEST(AutocompleteSessionInitialStoryTest, SurfaceReadsThatDropThePendingWork) {
    struct Case {
        const char* name;
        bool held;
        SuggestionSurfaceState surface;
        Names decisions;
        AutocompleteReadScope readScope;
        std::optional<std::string> clearSurfaceID;
    };
    SuggestionSurfaceState observed = unplacedSurface(field, 2, "Hi");
    observed.surroundingContextObservationRevision = 8;
    const Case cases[] = {
        {"waiting, other field", false, unplacedSurface(otherField, 1, "Hi"), {"surface.waitingInitialDropped"}, AutocompleteReadScope::surfaceOnly, std::nullopt},
        {"held, other field", true, unplacedSurface(otherField, 1, "Hi"), {"surface.hiddenInitialDropped"}, AutocompleteReadScope::fullContext, std::nullopt},
        {"observation changed", false, observed, {"candidate.dropped"}, AutocompleteReadScope::fullContext, field},
        {"field emptied", false, unplacedSurface(field, 2, ""), {"candidate.dropped"}, AutocompleteReadScope::fullContext, field},
    };
    for (const Case& c : cases) {
        Session session = makeSession();
        WritingAutocompleteContract::Components components{.surfaceID = field,
                                                           .revisionId = 1,
                                                           .surroundingContextObservationRevision = 7,
                                                           .promptPrefix = context,
                                                           .promptProjectionConstraints = {},
                                                           .promptUserDraft = "Hi",
                                                           .userDraft = "Hi"};
        session.updateNonDisplayReadyDraft(WritingAutocompleteContract(components), unplacedSurface(field, 1, "Hi"));
        if (c.held) holdAnswer(session, {" there"});
        const AutocompleteSessionUpdate update = session.updateSurface(c.surface);
        EXPECT_EQ(decisionNames(update), c.decisions) << c.name;
        EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Clear>()) << c.name;
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::cancelActiveRequest) << c.name;
        EXPECT_EQ(update.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache) << c.name;
        EXPECT_EQ(update.requiredReadScope, c.readScope) << c.name;
        EXPECT_EQ(update.clearSurfaceID, c.clearSurfaceID) << c.name;
        EXPECT_TRUE(session.state.is<Session::State::Idle>()) << c.name;
    }
}

TEST(AutocompleteSessionInitialStoryTest, AnIdleSessionAsksThePipelineToRecover) {
    Session session = makeSession();
    const AutocompleteSessionUpdate update = session.updateSurface(readySurface(field, 1, "x"));
    EXPECT_EQ(decisionNames(update), Names{"surface.recheckedIdle"});
    EXPECT_EQ(update.routingOutcome, AutocompleteSessionRoutingOutcome::idleNonEmptySurfaceRecheck);
    EXPECT_EQ(update.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_EQ(session.nextRequestID, 1u);
}

TEST(AutocompleteSessionInitialStoryTest, AHeldAnswerFollowsTypingOnTheSurfaceUntilItCanNoLongerBePromoted) {
    Session session = heldAnswerSession();
    const AutocompleteSessionUpdate typed = session.updateSurface(unplacedSurface(field, 2, "Are"));
    EXPECT_EQ(decisionNames(typed), Names{"surface.recheckedHiddenInitial"});
    EXPECT_EQ(hiddenOf(session).prompt, std::string(context) + "Are");

    const AutocompleteSessionUpdate restarted = session.updateSurface(unplacedSurface(field, 3, "Are we"));
    EXPECT_EQ(decisionNames(restarted), (Names{"candidate.dropped", "model.initialRequestReanchored"}));
    ASSERT_TRUE(restarted.modelRequest);
    EXPECT_EQ(restarted.modelRequest->id, 2u);
    EXPECT_EQ(restarted.modelRequest->prompt, std::string(context) + "Are we");
    EXPECT_TRUE(waitingOf(session).displaySuspendedUntilSurfaceProof);
    EXPECT_FALSE(waitingOf(session).isSilent);
}

TEST(AutocompleteSessionInitialStoryTest, WhetherAHeldAnswerCanStillBePromoted) {
    const Session session = heldAnswerSession();
    const Session::HiddenInitialCandidate& hidden = hiddenOf(session);
    const AutocompleteGenerationPolicy policy = hidden.generationPolicy;
    struct Case {
        const char* name;
        std::string promptUserDraft;
        std::optional<std::string> frame;
        AutocompleteGenerationPolicy policy;
        std::string draft;
        bool promotable;
    };
    const Case cases[] = {
        {"typed along", "Are you", std::nullopt, policy, "Are you", true},
        {"nothing typed", "", std::nullopt, policy, "x", true},
        {"nothing typed, blank field", "", std::nullopt, policy, " \n", false},
        {"diverged", "Are we", std::nullopt, policy, "Are we", false},
        {"other frame", "Are you", std::string("frame-2"), policy, "Are you", false},
        {"other policy", "Are you", std::nullopt, AutocompleteGenerationPolicy::withMaxChunkTokens(8), "Are you", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.hiddenInitialCanPromoteLater(hidden, c.promptUserDraft, c.frame,
                                                       unplacedSurface(field, 2, c.draft), c.policy),
                  c.promotable)
            << c.name;
    }

    // Two spaces typed where the answer has one are the same seam.
    Session spaced = makeSession();
    spaced.updateNonDisplayReadyDraft(contractFor(field, 1, "Hi"), unplacedSurface(field, 1, "Hi"));
    holdAnswer(spaced, {" there,", " how", " are", " you?"});
    EXPECT_TRUE(spaced.hiddenInitialCanPromoteLater(hiddenOf(spaced), "Hi  th", std::nullopt,
                                                    unplacedSurface(field, 2, "Hi  th"), policy));
    // A line break is never rewritten.
    spaced.state.as<Session::HiddenInitialCandidate>()->chunk = "\nthere";
    EXPECT_FALSE(spaced.hiddenInitialCanPromoteLater(hiddenOf(spaced), "Hi th", std::nullopt,
                                                     unplacedSurface(field, 2, "Hi th"), policy));
}

}  // namespace
}  // namespace corvaline::testing
