#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/SettlementTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing;
using Kind = SuggestionSurfaceProofKind;
using Proof = Session::ProofResult;
using Match = Session::ActiveWritingProofMatch;
using Reconciliation = Session::ActiveSurfaceProofReconciliationResult;
using Readiness = Session::ActiveSurfaceDisplayReadiness;

SuggestionSurfaceState read(const std::string& draft, uint64_t revision = 2, Kind kind = Kind::live) {
    SuggestionSurfaceState surface = readySurface(chatField, revision, draft);
    surface.proofKind = kind;
    return surface;
}

// The suggestion 'world' after 'hello', with ' world' accepted by Tab and not yet read.
Session::ActiveSuggestion withPendingWorld() {
    Session::ActiveSuggestion active = activeSuggestion("hello", "");
    EXPECT_TRUE((active.chunk0.text = " world!", sessionrules::advance(active, " world")));
    EXPECT_EQ(active.pendingAcceptedText, " world");
    return active;
}

TEST(AutocompleteSessionProofMatching, AcceptedTextIsProvenPieceByPieceByLiveReadsOnly) {
    const Session session = makeSession();
    Session::ActiveSuggestion active = withPendingWorld();

    // A projection never proves that accepted text arrived.
    EXPECT_EQ(session.prove("hello world", Kind::projected, active), Proof::waitingForFullProof);
    EXPECT_EQ(active.pendingAcceptedText, " world");

    EXPECT_EQ(session.prove("hello", Kind::live, active), Proof::waitingForFullProof);
    EXPECT_EQ(session.prove("hello wo", Kind::live, active), Proof::waitingForFullProof);
    EXPECT_EQ(active.lastProvenDraft, "hello wo");
    EXPECT_EQ(active.pendingAcceptedText, "rld");
    // The proven part of the Tab-accepted segment is given up for good.
    EXPECT_EQ(segmentTexts(active), std::vector<std::string>{"rld"});

    EXPECT_EQ(session.prove("hello world", Kind::live, active), Proof::proven);
    EXPECT_EQ(active.lastProvenDraft, "hello world");
    EXPECT_EQ(active.pendingAcceptedText, "");
    EXPECT_TRUE(active.restorableConsumedSegments.empty());

    struct Case {
        const char* label;
        std::string draft;
    };
    for (const Case& c : std::vector<Case>{{"not the accepted text", "hello we"},
                                           {"no longer the proven draft", "help world"},
                                           {"beyond the accepted text", "hello worlds"}}) {
        Session::ActiveSuggestion pending = withPendingWorld();
        const Session::ActiveSuggestion before = pending;
        EXPECT_EQ(session.prove(c.draft, Kind::live, pending), Proof::failed) << c.label;
        EXPECT_EQ(pending, before) << c.label;
    }
    Session::ActiveSuggestion proven = activeSuggestion("hello", " world");
    EXPECT_EQ(session.prove("help", Kind::live, proven), Proof::failed);
    EXPECT_EQ(session.prove("hello", Kind::projected, proven), Proof::proven);
}

TEST(AutocompleteSessionProofMatching, CollapsedBoundarySpacesTheUserTypedStillProveTheSuggestion) {
    const Session session = makeSession();
    // The user typed a space over the suggestion ' world'; the app shows the draft without it.
    Session::ActiveSuggestion active = activeSuggestion("hello ", "world");
    active.manuallyConsumedText = " ";
    EXPECT_EQ(sessionrules::boundaryWhitespaceMissingSuffix("hello", "hello "), " ");
    EXPECT_EQ(session.prove("hello", Kind::live, active), Proof::proven);

    struct Case {
        const char* label;
        std::string expected;
        std::string typed;
    };
    for (const Case& c : std::vector<Case>{{"a tab", "hello\t", "\t"}, {"a line break", "hello\n", "\n"}, {"not typed over the suggestion", "hello ", "x"}}) {
        Session::ActiveSuggestion other = activeSuggestion(c.expected, "world");
        other.manuallyConsumedText = c.typed;
        EXPECT_EQ(session.prove("hello", Kind::live, other), Proof::failed) << c.label;
    }

    // The projection with the space is kept as the proof when it has a base the read starts with.
    SuggestionSurfaceState projected = read("hello ", 3, Kind::projected);
    projected.projectionBaseDraft = "hell";
    projected.surroundingContextObservationRevision = 9;
    active.surfaceProof = projected;
    SuggestionSurfaceState live = read("hello", 4);
    live.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    const SuggestionSurfaceState proof = sessionrules::provenSurfaceProof(live, active);
    EXPECT_EQ(proof.draft, "hello ");
    EXPECT_EQ(proof.revisionId, 4u);
    EXPECT_EQ(proof.proofKind, Kind::projected);
    EXPECT_EQ(proof.projectionBaseDraft, "hell");
    EXPECT_EQ(proof.surroundingContextObservationRevision, 9u);
    EXPECT_EQ(proof.placementReadiness, projected.placementReadiness);

    // Without such a source the read itself is adopted.
    for (const auto& change : std::vector<std::function<void(SuggestionSurfaceState&)>>{
             [](SuggestionSurfaceState& source) { source.projectionBaseDraft.reset(); },
             [](SuggestionSurfaceState& source) { source.projectionBaseDraft = "help"; },
             [](SuggestionSurfaceState& source) { source.proofKind = Kind::live; },
             [](SuggestionSurfaceState& source) { source.surroundingContextObservationRevision = 8; },
         }) {
        Session::ActiveSuggestion without = active;
        change(without.surfaceProof);
        live.surroundingContextObservationRevision = 9;
        EXPECT_EQ(sessionrules::provenSurfaceProof(live, without), live);
    }
    // Neither the read nor the source able to type: the collapsed proof cannot either.
    SuggestionSurfaceState cannotInject = read("hello", 4);
    cannotInject.canInject = false;
    EXPECT_FALSE(sessionrules::provenSurfaceProof(cannotInject, active).canInject);
}

WritingAutocompleteContract contract(const std::string& userDraft, const std::string& promptUserDraft,
                                     uint64_t revision = 2, WritingPromptProjectionConstraints constraints = {}) {
    return WritingAutocompleteContract({.surfaceID = chatField,
                                        .revisionId = revision,
                                        .promptPrefix = promptPrefix,
                                        .promptProjectionConstraints = constraints,
                                        .promptUserDraft = promptUserDraft,
                                        .userDraft = userDraft});
}

TEST(AutocompleteSessionProofMatching, ReconcilingAReadFoldsItIntoTheSuggestion) {
    const Session session = makeSession();
    Session::ActiveSuggestion active = activeSuggestion("hello", " world");
    active.displaySuspendedUntilSurfaceProof = true;
    SuggestionPlacement moved = placement(400);
    moved.caretRect.y += 30;
    const SuggestionSurfaceState surface = readySurface(chatField, 2, "hello", moved);

    const Reconciliation result =
        session.reconcileActiveSurfaceOnlyProof(surface, active, Readiness::ready(placement(50)));
    const auto* proven = result.as<Reconciliation::Proven>();
    ASSERT_TRUE(proven);
    EXPECT_EQ(proven->reconciliation.displayComparisonBaseline.revisionId, 1u);
    EXPECT_EQ(proven->reconciliation.resolvedSurfaceProof, surface);
    EXPECT_TRUE(proven->reconciliation.revisionChanged);
    // The read's own ready placement wins over the one passed in.
    EXPECT_TRUE(proven->reconciliation.placementChanged);
    EXPECT_TRUE(proven->reconciliation.wasDisplaySuspended);
    EXPECT_TRUE(proven->reconciliation.writingMatchDecisions.empty());
    EXPECT_EQ(active.revisionId, 2u);
    EXPECT_EQ(active.placement, moved);
    EXPECT_FALSE(active.displaySuspendedUntilSurfaceProof);

    // Not ready to display: kept, suspended, the placement untouched.
    const Reconciliation notReady = session.reconcileActiveSurfaceOnlyProof(read("hello", 3), active, Readiness::notReady());
    ASSERT_TRUE(notReady.is<Reconciliation::Proven>());
    EXPECT_FALSE(notReady.as<Reconciliation::Proven>()->reconciliation.placementChanged);
    EXPECT_TRUE(active.displaySuspendedUntilSurfaceProof);
    EXPECT_EQ(active.placement, moved);
}

TEST(AutocompleteSessionProofMatching, ReadsThatDoNotProveTheSuggestion) {
    const Session session = makeSession();
    SuggestionSurfaceState otherField = read("hello");
    otherField.surfaceID = "mail:2";
    SuggestionSurfaceState observed = read("hello");
    observed.surroundingContextObservationRevision = 4;

    const auto reconcile = [&](const SuggestionSurfaceState& surface) {
        Session::ActiveSuggestion active = activeSuggestion("hello", " world");
        active.revisionId = 2;
        const Session::ActiveSuggestion before = active;
        Reconciliation result = session.reconcileActiveSurfaceOnlyProof(surface, active, Readiness::of(surface));
        EXPECT_EQ(active, before);
        return result;
    };
    EXPECT_EQ(reconcile(otherField), (Reconciliation{Reconciliation::DifferentSurface{chatField}}));
    EXPECT_TRUE(reconcile(read("hello", 1)).is<Reconciliation::StaleRevision>());
    // The field's surroundings changed since the prompt, even with the same draft.
    EXPECT_TRUE(reconcile(observed).is<Reconciliation::WritingMismatch>());
    EXPECT_TRUE(reconcile(read("help")).is<Reconciliation::ProofFailed>());

    Session::ActiveSuggestion pending = withPendingWorld();
    EXPECT_TRUE(session.reconcileActiveSurfaceOnlyProof(read("hello wo"), pending, Readiness::notReady())
                    .is<Reconciliation::WaitingForFullProof>());
    // A writing contract while accepted text is pending must be the prompt of what is proven so far.
    Session::ActiveSuggestion waiting = withPendingWorld();
    EXPECT_TRUE(session.reconcileActiveSurfaceProofState(contract("hello", "hello world"), read("hello"), waiting,
                                                         Readiness::notReady())
                    .is<Reconciliation::WritingMismatch>());
    waiting = withPendingWorld();
    EXPECT_TRUE(session.reconcileActiveSurfaceProofState(contract("hello wo", "hello wo"), read("hello wo"), waiting,
                                                         Readiness::notReady())
                    .is<Reconciliation::WaitingForFullProof>());
    EXPECT_EQ(waiting.pendingAcceptedText, "rld");
    waiting = withPendingWorld();
    waiting.generationPolicy = AutocompleteSessionConfiguration::defaultGenerationPolicy(9);
    EXPECT_TRUE(session.reconcileActiveSurfaceProofState(contract("hello", "hello"), read("hello"), waiting,
                                                         Readiness::notReady())
                    .is<Reconciliation::WritingMismatch>());
}

TEST(AutocompleteSessionProofMatching, WritingContractsAgainstTheSuggestionsPrompt) {
    const Session session = makeSession();
    const Session::ActiveSuggestion active = activeSuggestion("Dear Ann, hello", " world");
    Session::ActiveSuggestion collapsed = activeSuggestion("Dear Ann, hello ", "world");
    collapsed.manuallyConsumedText = " ";
    Session::ActiveSuggestion otherPolicy = active;
    otherPolicy.generationPolicy = AutocompleteSessionConfiguration::defaultGenerationPolicy(9);
    Session::ActiveSuggestion framed = active;
    framed.promptContextFrameID = "frame-1";

    struct Case {
        const char* label;
        const Session::ActiveSuggestion& active;
        WritingAutocompleteContract writing;
        std::string read;
        Match expected;
    };
    for (const Case& c : std::vector<Case>{
             {"exact", active, contract("Dear Ann, hello", "Dear Ann, hello"), "Dear Ann, hello", Match::exact},
             {"the app collapsed the typed space", collapsed, contract("Dear Ann, hello", "Dear Ann, hello"),
              "Dear Ann, hello", Match::boundaryWhitespaceProjection},
             {"a shorter tail framed into the prompt", active, contract("Dear Ann, hello", "hello"), "Dear Ann, hello",
              Match::continuationPromptReframe},
             {"another draft", active, contract("Dear Ann, help", "Dear Ann, help"), "Dear Ann, help", Match::mismatch},
             {"a tail that is not the suggestion's", active, contract("Dear Ann, hello", "Ann"), "Dear Ann, hello",
              Match::mismatch},
             {"another generation policy", otherPolicy, contract("Dear Ann, hello", "Dear Ann, hello"), "Dear Ann, hello",
              Match::mismatch},
             {"another context frame", framed, contract("Dear Ann, hello", "Dear Ann, hello"), "Dear Ann, hello",
              Match::mismatch},
         }) {
        EXPECT_EQ(session.activeWritingProofMatch(c.writing, read(c.read), c.active), c.expected) << c.label;
    }

    // The reframed contract keeps the suggestion, saying so.
    Session::ActiveSuggestion reframed = active;
    const Reconciliation result = session.reconcileActiveSurfaceProofState(
        contract("Dear Ann, hello", "hello"), read("Dear Ann, hello"), reframed, Readiness::of(read("Dear Ann, hello")));
    ASSERT_TRUE(result.is<Reconciliation::Proven>());
    EXPECT_EQ(decisionNames(result.as<Reconciliation::Proven>()->reconciliation.writingMatchDecisions),
              std::vector<std::string>{"activeContinuation.promptReframePreserved"});
}

TEST(AutocompleteSessionProofMatching, ContractsThatDoNotBelongToTheReadEndTheWork) {
    Session session = makeSession();
    session.state = Session::State::active(activeSuggestion("hello", " world"));

    // Another revision: the plain hard clear, no decision of its own.
    EXPECT_EQ(session.invalidWritingSurfaceUpdate(contract("hello", "hello", 7), read("hello", 8)),
              AutocompleteSessionUpdate::clearHard());
    EXPECT_TRUE(session.state.is<Session::State::Idle>());

    // Built for another draft than the read shows, or breaking its own word limit.
    const WritingPromptProjectionConstraints twoWords = WritingPromptProjectionConstraints::withMaximumPromptWordCount(2, false);
    struct Case {
        const char* label;
        WritingAutocompleteContract writing;
        std::string read;
    };
    for (const Case& c : std::vector<Case>{{"another draft", contract("hello", "hello"), "hello "},
                                           {"too many words", contract("a b c", "a b c", 2, twoWords), "a b c"}}) {
        session.state = Session::State::active(activeSuggestion("hello", " world"));
        const std::optional<AutocompleteSessionUpdate> update = session.invalidWritingSurfaceUpdate(c.writing, read(c.read));
        ASSERT_TRUE(update) << c.label;
        EXPECT_TRUE(session.state.is<Session::State::Idle>()) << c.label;
        EXPECT_EQ(*update, AutocompleteSessionUpdate::make({
                               .display = AutocompleteDisplayUpdate::clear(),
                               .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                               .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                               .surfaceProof = read(c.read),
                               .requiredReadScope = AutocompleteReadScope::fullContext,
                               .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                               .decisions = {AutocompleteSessionDecision("writingContract.invalid")},
                           }))
            << c.label;
    }

    // A usable contract changes nothing; one without a word limit is never too long.
    session.state = Session::State::active(activeSuggestion("hello", " world"));
    EXPECT_EQ(session.invalidWritingSurfaceUpdate(contract("a b c d e", "a b c d e"), read("a b c d e")), std::nullopt);
    EXPECT_TRUE(session.state.is<Session::ActiveSuggestion>());
}

TEST(AutocompleteSessionProofMatching, StateMatchesAContractAfterAnInteraction) {
    Session session = makeSession();
    EXPECT_FALSE(session.currentStateMatches(contract("hello", "hello"), read("hello")));

    Session::ActiveSuggestion active = activeSuggestion("hello", " world");
    active.revisionId = 2;
    session.state = Session::State::active(active);
    EXPECT_TRUE(session.currentStateMatches(contract("hello", "hello"), read("hello")));
    EXPECT_FALSE(session.currentStateMatches(contract("hello", "hello", 3), read("hello", 2)));
    EXPECT_FALSE(session.currentStateMatches(contract("help", "help"), read("help")));

    Session::WaitingInitial waiting;
    waiting.surfaceID = chatField;
    waiting.revisionId = 2;
    waiting.draft = "hel";
    waiting.prompt = "P:hel";
    waiting.promptUserDraft = "hel";
    waiting.generationPolicy = AutocompleteSessionConfiguration::defaultGenerationPolicy(5);
    waiting.requestContext.surroundingContextObservationRevision = 4;
    session.state = Session::State::waitingInitial(waiting);
    WritingAutocompleteContract observed(
        {.surfaceID = chatField, .revisionId = 2, .surroundingContextObservationRevision = 4, .promptPrefix = promptPrefix, .promptProjectionConstraints = {}, .promptUserDraft = "hel", .userDraft = "hel"});
    EXPECT_TRUE(session.currentStateMatches(observed, read("hel")));
    EXPECT_FALSE(session.currentStateMatches(contract("hel", "hel"), read("hel")));
    SuggestionSurfaceState otherObservation = read("hel");
    otherObservation.surroundingContextObservationRevision = 5;
    EXPECT_FALSE(session.currentStateMatches(observed, otherObservation));
    EXPECT_FALSE(session.currentCandidateObservationMatches(otherObservation));
    EXPECT_TRUE(session.currentCandidateObservationMatches(read("hel")));
}

TEST(AutocompleteSessionProofMatching, PhysicalAcceptanceSettlesOnlyOnALiveProofOfAllOfIt) {
    Session::ActiveSuggestion active = activeSuggestion("hello world", " again");
    active.renderedDisplayPlan = displayPlan(active, 4, {" again"});
    const auto ready = AutocompleteExactPhysicalAcceptanceSettlement::ready(captureFor(4, chatField, 1, 1, " again"));
    const auto unchanged = AutocompleteExactPhysicalAcceptanceSettlement::unchanged();

    EXPECT_EQ(sessionrules::exactPhysicalAcceptanceSettlement(true, Kind::live, active), ready);
    EXPECT_EQ(sessionrules::exactPhysicalAcceptanceSettlement(false, Kind::live, active), unchanged);
    EXPECT_EQ(sessionrules::exactPhysicalAcceptanceSettlement(true, Kind::projected, active), unchanged);
    Session::ActiveSuggestion furtherAcceptance = active;
    furtherAcceptance.inFlightAcceptance = Session::InFlightAcceptance{.displayPlan = *active.renderedDisplayPlan};
    EXPECT_EQ(sessionrules::exactPhysicalAcceptanceSettlement(true, Kind::live, furtherAcceptance), unchanged);
    Session::ActiveSuggestion stillPending = active;
    stillPending.pendingAcceptedText = "d";
    EXPECT_EQ(sessionrules::exactPhysicalAcceptanceSettlement(true, Kind::live, stillPending), unchanged);
}

TEST(AutocompleteSessionProofMatching, RenderedDisplayIsKeptThroughARefreshOnlyWhereItWasDrawn) {
    Session::ActiveSuggestion active = activeSuggestion("hello", " world");
    active.latestDisplayPlan = displayPlan(active, 1, {" world"}, 0, 60);
    active.renderedDisplayPlan = active.latestDisplayPlan;

    const auto preserved = [](const Session::ActiveSuggestion& suggestion) {
        return sessionrules::canPreserveRenderedDisplayOnSurfaceRefresh(suggestion, false, false, false);
    };
    EXPECT_TRUE(preserved(active));
    EXPECT_FALSE(sessionrules::canPreserveRenderedDisplayOnSurfaceRefresh(active, true, false, false));
    EXPECT_FALSE(sessionrules::canPreserveRenderedDisplayOnSurfaceRefresh(active, false, true, false));
    EXPECT_FALSE(sessionrules::canPreserveRenderedDisplayOnSurfaceRefresh(active, false, false, true));

    struct Case {
        const char* label;
        std::function<void(Session::ActiveSuggestion&)> change;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{
             {"caret moved by 0.2 points, font name in another case",
              [](auto& a) {
                  a.placement.caretRect.x += 0.2;
                  a.placement.fontName = "BODY";
              },
              true},
             {"caret moved by 0.3 points", [](auto& a) { a.placement.caretRect.x += 0.3; }, false},
             {"the line narrower than the suggestion", [](auto& a) { a.placement.remainingInlineWidth = 59.99; }, false},
             {"a locally acceptable display", [](auto& a) { a.locallyAcceptableDisplayID = 2; }, false},
             {"the latest plan is another", [](auto& a) { a.latestDisplayPlan->displayID = 2; }, false},
             {"nothing rendered", [](auto& a) { a.renderedDisplayPlan.reset(); }, false},
         }) {
        Session::ActiveSuggestion changed = active;
        c.change(changed);
        EXPECT_EQ(preserved(changed), c.kept) << c.label;
    }
}

TEST(AutocompleteSessionProofMatching, TypedTextIsCarriedIntoThePromptsUserPart) {
    using Projection = Session::InsertionProjection;
    struct Case {
        const char* label;
        std::string previous;
        std::string latest;
        std::string userPart;
        std::optional<Projection> expected;
    };
    for (const Case& c : std::vector<Case>{
             {"appended", "Note: hi", "Note: hi there", "hi", Projection{"hi there", " there"}},
             {"inside the user part", "Note: hi", "Note: ohi", "hi", Projection{"ohi", "o"}},
             {"inside the prompt prefix", "Note: hi", "Notes: hi", "hi", std::nullopt},
             {"an empty user part", "Note: ", "Note: x", "", std::nullopt},
             {"a deletion", "Note: hi", "Note: h", "hi", std::nullopt},
             {"a replacement", "Note: hi", "Note: ho", "hi", std::nullopt},
             {"a user part the draft does not end with", "Note: hi", "Note: hi!", "ho", std::nullopt},
             {"an accent after a letter", "caf", "cafe\u0301", "caf", Projection{"cafe\u0301", "e\u0301"}},
         }) {
        EXPECT_EQ(sessionrules::insertionProjection(c.previous, c.latest, c.userPart), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace corvaline
