#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/SettlementTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing;
using Action = AutocompleteSurfaceRefreshAction;

// A session showing 'world' after the proven draft 'hello' on chat:1.
Session shownSession(const std::string& draft = "hello") {
    Session session = makeSession();
    Session::ActiveSuggestion active = activeSuggestion(draft, " world");
    active.latestDisplayPlan = displayPlan(active, 1, {" world"});
    active.renderedDisplayPlan = active.latestDisplayPlan;
    active.localVisibleSuggestionText = " world";
    session.state = Session::State::active(active);
    return session;
}

SuggestionSurfaceState read(const std::string& draft, const std::string& surfaceID = chatField) {
    return readySurface(surfaceID, 2, draft);
}

// One read of a script through the session's decisions; an absent draft is a read that found no
// surface.
struct Read {
    std::optional<std::string> draft;
    Action expected;
};

void play(Session& session, const std::vector<Read>& reads) {
    for (std::size_t index = 0; index < reads.size(); ++index) {
        const Read& step = reads[index];
        const AutocompleteSurfaceRefreshDecision decision =
            step.draft ? session.textMutationSurfaceReadDecision(read(*step.draft), std::nullopt, "refresh")
                       : session.surfaceReadMissingDecision(std::nullopt, "refresh");
        EXPECT_EQ(decision.action(), step.expected) << "read " << index << " " << step.draft.value_or("(missing)");
        EXPECT_EQ(decision.command.retryTiming, AutocompleteSurfaceRefreshRetryTiming::normal);
        EXPECT_EQ(decision.sessionUpdate.has_value(), step.expected == Action::surfaceProofUnavailable) << "read " << index;
    }
}

// The keystroke road remembers the key against the current proof and projects it onto the
// suggestion; the reads then settle against that.
void typeProjected(Session& session, const std::string& typed) {
    const std::optional<SuggestionSurfaceState> proof = session.currentSurfaceProof();
    session.surfaceRefreshCoordinator.rememberTextMutation(typed, 0, proof);
    Session::ActiveSuggestion& active = *session.state.as<Session::ActiveSuggestion>();
    active.lastProvenDraft += typed;
    active.surfaceProof.draft = active.lastProvenDraft;
}

TEST(AutocompleteSessionSurfaceReads, LaggingReadsAfterTypingRetryThenResolveAndLaterStaleReadsHold) {
    Session session = shownSession();
    typeProjected(session, "a");
    EXPECT_TRUE(session.shouldDeferSurfaceProofRefreshForPendingTextMutation());
    play(session, {{"hello", Action::retry}, {"hello", Action::retry}, {"helloa", Action::proceed}});
    EXPECT_FALSE(session.hasPendingSurfaceTextMutationRead());
    // The old draft read again while the session expects 'helloa': retried 4 times, then held.
    play(session, repeated(4, Read{"hello", Action::retry}) + repeated(2, Read{"hello", Action::holdCurrent}));
    EXPECT_TRUE(session.hasVisibleRenderedDisplay());
}

TEST(AutocompleteSessionSurfaceReads, ChainedKeystrokesAndACharacterDeletion) {
    Session session = shownSession();
    typeProjected(session, "a");
    typeProjected(session, "b");
    play(session, {{"helloa", Action::retry}, {"hello", Action::retry}, {"helloab", Action::proceed}});

    // 'café' with a combining accent loses one character, not one byte.
    Session deleting = shownSession("cafe\u0301");
    const std::optional<SuggestionSurfaceState> proof = deleting.currentSurfaceProof();
    deleting.surfaceRefreshCoordinator.rememberTextMutation(std::nullopt, 1, proof);
    deleting.state.as<Session::ActiveSuggestion>()->lastProvenDraft = "caf";
    play(deleting, {{"cafe\u0301", Action::retry}, {"caf", Action::proceed}});
}

TEST(AutocompleteSessionSurfaceReads, TooManyLaggingReadsGiveTheSurfaceUp) {
    Session session = shownSession();
    typeProjected(session, "a");
    play(session, repeated(12, Read{"hello", Action::retry}) + std::vector<Read>{{"hello", Action::surfaceProofUnavailable}});
    EXPECT_FALSE(session.hasVisibleRenderedDisplay());
    EXPECT_TRUE(session.state.is<Session::ActiveSuggestion>());
}

TEST(AutocompleteSessionSurfaceReads, MissingReadsRetryOnlyWhileTheSystemsOwnChangeIsPending) {
    Session session = shownSession();
    typeProjected(session, "a");
    play(session, repeated(20, Read{std::nullopt, Action::retry}) +
                      std::vector<Read>{{std::nullopt, Action::surfaceProofUnavailable}});

    // Nothing pending: the surface is given up at once.
    Session idleRead = shownSession();
    const AutocompleteSurfaceRefreshDecision decision = idleRead.surfaceReadMissingDecision(std::nullopt, "refresh");
    EXPECT_EQ(decision.action(), Action::surfaceProofUnavailable);
    ASSERT_TRUE(decision.sessionUpdate);
    EXPECT_EQ(decision.sessionUpdate->clearSurfaceID, std::optional<std::string>(chatField));
    EXPECT_EQ(decision.diagnosticDescription(), "surfaceProofUnavailable");
}

TEST(AutocompleteSessionSurfaceReads, GivingUpAnActiveSuggestionClearsAndSuspendsIt) {
    Session session = shownSession();
    Session::ActiveSuggestion& before = *session.state.as<Session::ActiveSuggestion>();
    before.chunk0.modelState = Session::Chunk0ModelState::inFlightTopUp(topUp(4));
    before.preserveTabCaptureUntilTopUpDisplay = true;
    before.locallyAcceptableDisplayID = 1;
    const SuggestionSurfaceState lastProof = before.surfaceProof;
    typeProjected(session, "a");
    SuggestionSurfaceState unplaced = read("helloa");
    unplaced.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    ASSERT_EQ(session.placementReadinessDecision(unplaced, std::nullopt, "refresh").action(), Action::retry);

    const AutocompleteSessionUpdate update = session.handleSurfaceProofUnavailable(std::string(chatField), "read failed");
    EXPECT_EQ(update, AutocompleteSessionUpdate::make({
                          .display = AutocompleteDisplayUpdate::clear(),
                          .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                          .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                          .clearSurfaceID = std::string(chatField),
                          .requiredReadScope = AutocompleteReadScope::fullContext,
                          .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                          .decisions = {AutocompleteSessionDecision("session.surfaceProofUnavailable")},
                      }));
    EXPECT_TRUE(update.decisions[0].fields().empty());

    // All settlement is forgotten.
    EXPECT_EQ(session.surfaceRefreshCoordinator, AutocompleteSurfaceRefreshCoordinator());
    // The suggestion stays, with its text and proof, owning no request and showing nothing.
    const Session::ActiveSuggestion& after = *session.state.as<Session::ActiveSuggestion>();
    EXPECT_EQ(after.chunk0.text, " world");
    EXPECT_TRUE(after.chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>());
    EXPECT_FALSE(after.preserveTabCaptureUntilTopUpDisplay);
    EXPECT_TRUE(after.displaySuspendedUntilSurfaceProof);
    EXPECT_FALSE(after.latestDisplayPlan);
    EXPECT_FALSE(after.renderedDisplayPlan);
    EXPECT_FALSE(after.localVisibleSuggestionText);
    EXPECT_FALSE(after.locallyAcceptableDisplayID);
    ASSERT_EQ(after.retiredDisplayPlans.size(), 1u);
    EXPECT_EQ(after.retiredDisplayPlans[0].displayID, 1u);
    EXPECT_FALSE(session.hasVisibleRenderedDisplay());
    EXPECT_EQ(session.currentSurfaceProof()->draft, lastProof.draft + "a");
}

TEST(AutocompleteSessionSurfaceReads, GivingUpReleasesEveryRunningRequest) {
    struct Case {
        const char* label;
        Session::Chunk0ModelState chunk0;
        std::optional<std::string> chunk1;
        Session::Chunk1ModelState chunk1State;
        bool chunk0Proven;
        bool chunk1Absent;
    };
    for (const Case& c : std::vector<Case>{
             {"initial request", Session::Chunk0ModelState::inFlightInitial({.request = modelRequest(3)}), std::nullopt,
              Session::Chunk1ModelState::absent(), true, true},
             {"top-up for an empty chunk 1", Session::Chunk0ModelState::completed(), std::nullopt,
              Session::Chunk1ModelState::inFlightTopUp(topUp(5)), false, true},
             {"top-up streaming into chunk 1", Session::Chunk0ModelState::completed(), " there",
              Session::Chunk1ModelState::inFlightTopUp(topUp(5)), false, false},
         }) {
        Session session = shownSession();
        Session::ActiveSuggestion& active = *session.state.as<Session::ActiveSuggestion>();
        active.chunk0.modelState = c.chunk0;
        active.chunk1.text = c.chunk1;
        active.chunk1.modelState = c.chunk1State;
        session.handleSurfaceProofUnavailable(std::nullopt, "gone");
        const Session::ActiveSuggestion& after = *session.state.as<Session::ActiveSuggestion>();
        EXPECT_EQ(sessionrules::activeModelRequestID(after), std::nullopt) << c.label;
        EXPECT_EQ(after.chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>(), c.chunk0Proven)
            << c.label;
        EXPECT_EQ(after.chunk1.modelState.is<Session::Chunk1ModelState::Absent>(), c.chunk1Absent) << c.label;
    }
}

TEST(AutocompleteSessionSurfaceReads, GivingUpPendingWorkAndTheCachePolicy) {
    // A waiting initial request loses its owner.
    Session waiting = makeSession();
    Session::WaitingInitial record;
    record.surfaceID = chatField;
    record.draft = "hel";
    waiting.state = Session::State::waitingInitial(record);
    EXPECT_EQ(waiting.handleSurfaceProofUnavailable(std::string("mail:2"), "gone").cancellationCachePolicy,
              AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_TRUE(waiting.state.is<Session::State::Idle>());
    EXPECT_EQ(waiting.currentSurfaceID(), std::nullopt);

    struct Case {
        const char* label;
        bool idle;
        std::optional<std::string> clearSurfaceID;
        AutocompleteCancellationCachePolicy expected;
    };
    for (const Case& c : std::vector<Case>{
             {"the suggestion's surface", false, std::string(chatField), AutocompleteCancellationCachePolicy::preserveCache},
             {"no surface named", false, std::nullopt, AutocompleteCancellationCachePolicy::preserveCache},
             {"another surface", false, std::string("mail:2"), AutocompleteCancellationCachePolicy::invalidateCache},
             {"idle", true, std::string(chatField), AutocompleteCancellationCachePolicy::invalidateCache},
         }) {
        Session session = c.idle ? makeSession() : shownSession();
        EXPECT_EQ(session.handleSurfaceProofUnavailable(c.clearSurfaceID, "gone").cancellationCachePolicy, c.expected)
            << c.label;
    }

    // A missing read while idle names no surface and forgets all pending settlement.
    Session idle = makeSession();
    idle.surfaceRefreshCoordinator.rememberTextMutation("a", 0, read("x", "mail:2"));
    const AutocompleteSurfaceRefreshDecision decision = idle.surfaceReadMissingDecision(std::nullopt, "gone");
    ASSERT_TRUE(decision.sessionUpdate);
    EXPECT_EQ(decision.sessionUpdate->clearSurfaceID, std::nullopt);
    EXPECT_EQ(decision.sessionUpdate->cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_FALSE(idle.hasPendingSurfaceTextMutationRead());
}

TEST(AutocompleteSessionSurfaceReads, ExpectedDraftOfEachKindOfWork) {
    Session session = makeSession();
    EXPECT_EQ(session.expectedDraftForSurfaceRefresh(chatField), std::nullopt);

    Session::WaitingInitial waiting;
    waiting.surfaceID = chatField;
    waiting.draft = "hel";
    session.state = Session::State::waitingInitial(waiting);
    EXPECT_EQ(session.expectedDraftForSurfaceRefresh(chatField), "hel");
    EXPECT_EQ(session.expectedDraftForSurfaceRefresh("mail:2"), std::nullopt);

    Session::HiddenInitialCandidate hidden;
    hidden.surfaceID = chatField;
    hidden.draft = "help";
    session.state = Session::State::hiddenInitial(hidden);
    EXPECT_EQ(session.expectedDraftForSurfaceRefresh(chatField), "help");

    Session::ActiveSuggestion active = activeSuggestion("hello", " world");
    active.pendingAcceptedText = " wo";
    session.state = Session::State::active(active);
    EXPECT_EQ(session.expectedDraftForSurfaceRefresh(chatField), "hello wo");
}

TEST(AutocompleteSessionSurfaceReads, PlacementAndGeometryDecisionsCarryNoUpdate) {
    Session session = shownSession();
    SuggestionSurfaceState unplaced = read("hello");
    unplaced.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    for (int retry = 0; retry < 24; ++retry) {
        ASSERT_EQ(session.placementReadinessDecision(unplaced, std::nullopt, "refresh").action(), Action::retry);
    }
    const AutocompleteSurfaceRefreshDecision held = session.placementReadinessDecision(unplaced, std::nullopt, "refresh");
    EXPECT_EQ(held, AutocompleteSurfaceRefreshDecision::make(Action::holdCurrent, AutocompleteSurfaceRefreshRetryTiming::normal,
                                                             std::nullopt));

    // The placement moved: one retry, then a read agreeing with it proceeds.
    SuggestionPlacement moved = placement(400);
    moved.composeFrame.y += 40;
    moved.caretRect.y += 40;
    const SuggestionSurfaceState previous = *session.currentSurfaceProof();
    EXPECT_EQ(session.geometryStabilityDecision(previous, readySurface(chatField, 2, "hello", moved), std::nullopt, "refresh")
                  .action(),
              Action::retry);
    // A new refresh starts a new episode for placement and geometry, not for typing.
    typeProjected(session, "!");
    session.beginSurfaceProofRefresh();
    EXPECT_FALSE(session.surfaceRefreshCoordinator.pendingGeometry);
    EXPECT_TRUE(session.hasPendingSurfaceTextMutationRead());
    const AutocompleteSurfaceRefreshDecision settled =
        session.geometryStabilityDecision(std::nullopt, readySurface(chatField, 3, "hello!", moved), std::nullopt, "refresh");
    EXPECT_EQ(settled.action(), Action::proceed);
    EXPECT_FALSE(settled.sessionUpdate);
}

}  // namespace
}  // namespace corvaline
