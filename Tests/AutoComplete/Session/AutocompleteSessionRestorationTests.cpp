#include <gtest/gtest.h>

#include "Tests/AutoComplete/TextAnalysisTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Tests/AutoComplete/Session/SettlementTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing;
using Kind = Session::RestorableConsumptionKind;
using Transition = Session::RestorableChunkTransition;

AutocompleteTextEdit deletion(const std::string& before, const std::string& deleted, uint64_t toRevision = 5) {
    return AutocompleteTextEdit{.surfaceID = chatField,
                                .fromRevisionId = toRevision - 1,
                                .toRevisionId = toRevision,
                                .beforeDraft = before,
                                .afterDraft = before.substr(0, before.size() - deleted.size()),
                                .kind = AutocompleteTextEditKind::deletedBackward(deleted)};
}

// The ghost text 'Hello' after the user typed 'He' and then 'l' over it.
Session::ActiveSuggestion typedOverGhost() {
    Session::ActiveSuggestion active = activeSuggestion("Hi Hel", "lo");
    active.basePrompt.setUserDraftJoined("Hi Hel");
    active.manuallyConsumedText = "Hel";
    active.logicalCandidateConsumedPrefix = "Hel";
    active.localVisibleSuggestionText = "lo";
    active.chunk0.facts = modelEvidence({"l", "o"}, InferenceGenerationTermination::stopToken);
    Session::RestorableConsumedSuggestionSegment he = segment("He", Kind::manualGhost);
    he.facts = modelEvidence({"H", "e"}, InferenceGenerationTermination::stopToken);
    he.factsSource = Session::ModelChunkFactsSource::inheritedFromManualGhost;
    active.restorableConsumedSegments = {he, segment("l", Kind::manualGhost)};
    active.authorizationLedger = {{.originalText = "Hello", .consumedPrefix = "Hel"}};
    return active;
}

TEST(AutocompleteSessionRestoration, DeletingTypedGhostTextPutsItBackPieceByPiece) {
    Session session = makeSession();
    session.nextDisplayID = 9;
    Session::ActiveSuggestion active = typedOverGhost();

    auto outcome = session.restoreDeletedBackwardText("l", deletion("Hi Hel", "l"), active);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (Session::RestorationOutcome{.source = Kind::manualGhost, .invalidatedModelRequestID = std::nullopt}));
    EXPECT_EQ(active.chunk0.text, "llo");
    EXPECT_EQ(segmentTexts(active), std::vector<std::string>{"He"});
    EXPECT_EQ(active.manuallyConsumedText, "He");
    EXPECT_EQ(active.logicalCandidateConsumedPrefix, "He");
    EXPECT_EQ(active.lastProvenDraft, "Hi He");
    EXPECT_EQ(active.basePrompt.userDraft(), "Hi He");
    EXPECT_EQ(active.basePrompt.text(), "P:Hi He");
    EXPECT_EQ(active.localVisibleSuggestionText, "llo");
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), "llo");
    EXPECT_EQ(active.revisionId, 5u);
    // A new display identity, acceptable before its render is confirmed.
    EXPECT_EQ(active.displayID, 9u);
    EXPECT_EQ(active.locallyAcceptableDisplayID, 9u);
    EXPECT_EQ(session.nextDisplayID, 10u);

    // The next deletion splits the older segment: its tail comes back, its head stays consumed.
    outcome = session.restoreDeletedBackwardText("e", deletion("Hi He", "e", 6), active);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(active.chunk0.text, "ello");
    ASSERT_EQ(active.restorableConsumedSegments.size(), 1u);
    const auto& head = active.restorableConsumedSegments[0];
    EXPECT_EQ(head.text, "H");
    EXPECT_TRUE(head.chunkTransition.is<Transition::PrependToCurrentChunk>());
    ASSERT_TRUE(head.facts);
    EXPECT_EQ(head.facts->availability, AutocompleteScopedTokenEvidenceAvailability::exactLocalProjection);
    EXPECT_EQ(head.facts->visibleTokenFacts.size(), 1u);
    EXPECT_EQ(head.factsSource, Session::ModelChunkFactsSource::inheritedFromManualGhost);
    // Prepended to a non-empty chunk 0, the evidence is merged: the record stays, the facts go.
    ASSERT_TRUE(active.chunk0.facts);
    EXPECT_EQ(active.chunk0.facts->availability, AutocompleteScopedTokenEvidenceAvailability::unavailableAfterChunkMerge);
    EXPECT_TRUE(active.chunk0.facts->visibleTokenFacts.empty());
    EXPECT_EQ(active.displayID, 10u);
}

TEST(AutocompleteSessionRestoration, OnlyTheNewestConsumedTextOfOneKindComesBack) {
    struct Case {
        const char* label;
        std::function<void(Session::ActiveSuggestion&)> change;
        std::string text;
        AutocompleteTextEdit edit;
    };
    const std::vector<Case> cases = {
        {"the user's own text before the ghost text",
         [](Session::ActiveSuggestion& active) {
             active.manuallyConsumedText.clear();
             active.restorableConsumedSegments.clear();
         },
         "l", deletion("Hi Hel", "l")},
        {"typed text over Tab-accepted segments",
         [](Session::ActiveSuggestion& active) {
             active.restorableConsumedSegments.back().consumptionKind = Kind::tabAcceptance;
         },
         "l", deletion("Hi Hel", "l")},
        {"a deletion that is not the field's expected draft", [](Session::ActiveSuggestion&) {}, "l",
         deletion("Hi Help", "l")},
        {"an edit whose after-draft is not the before-draft less the text", [](Session::ActiveSuggestion&) {}, "l",
         AutocompleteTextEdit{.surfaceID = chatField, .toRevisionId = 5, .beforeDraft = "Hi Hel", .afterDraft = "Hi H"}},
        {"more than the segments hold", [](Session::ActiveSuggestion& active) { active.restorableConsumedSegments.pop_back(); },
         "l", deletion("Hi Hel", "l")},
        {"segments that do not end with the deleted bytes",
         [](Session::ActiveSuggestion& active) { active.restorableConsumedSegments.back().text = "x"; }, "l",
         deletion("Hi Hel", "l")},
        {"a ledger that cannot take the text back",
         [](Session::ActiveSuggestion& active) { active.authorizationLedger = {{.originalText = "Hello", .consumedPrefix = ""}}; },
         "l", deletion("Hi Hel", "l")},
        {"nothing deleted", [](Session::ActiveSuggestion&) {}, "", deletion("Hi Hel", "")},
        // The last byte of 'é' typed over the ghost text 'Hé': half a character is no restoration.
        {"half a character",
         [](Session::ActiveSuggestion& active) {
             active.lastProvenDraft = "Hi H\u00e9";
             active.basePrompt = Session::ActiveBasePrompt::withSeparateText(active.basePrompt.text(),
                                                                             active.basePrompt.prefix(), "Hi H\u00e9");
             active.manuallyConsumedText = active.logicalCandidateConsumedPrefix = "H\u00e9";
             active.restorableConsumedSegments = {segment("H\u00e9", Kind::manualGhost)};
             active.authorizationLedger = {{.originalText = "H\u00e9llo", .consumedPrefix = "H\u00e9"}};
         },
         "\xa9", deletion("Hi H\u00e9", "\xa9")},
    };
    for (const Case& c : cases) {
        Session session = makeSession();
        Session::ActiveSuggestion active = typedOverGhost();
        c.change(active);
        EXPECT_FALSE(session.restoreDeletedBackwardText(c.text, c.edit, active)) << c.label;
        EXPECT_EQ(session.nextDisplayID, 1u) << c.label;
    }

    // A failed take leaves the segment list as it was.
    Session::ActiveSuggestion active = typedOverGhost();
    const auto before = active.restorableConsumedSegments;
    EXPECT_FALSE(sessionrules::takeRestorableConsumedSuffix("Hel", Kind::tabAcceptance, active));
    EXPECT_FALSE(sessionrules::takeRestorableConsumedSuffix("xHel", Kind::manualGhost, active));
    EXPECT_EQ(active.restorableConsumedSegments, before);
}

// Chunk 0 'Hi' and chunk 1 ' there', both completed, accepted by Tab through 'Hi t' before any
// read showed it.
Session::ActiveSuggestion acceptedThroughHiT() {
    Session::ActiveSuggestion active = activeSuggestion("X", "Hi");
    active.chunk1.text = " there";
    active.chunk1.factsSource = Session::ModelChunkFactsSource::modelChunk;
    active.chunk1.modelState = Session::Chunk1ModelState::completed();
    active.authorizationLedger = {{.originalText = "Hi"}, {.originalText = " there"}};
    EXPECT_TRUE(sessionrules::advance(active, "Hi"));
    EXPECT_TRUE(sessionrules::advance(active, " t"));
    EXPECT_TRUE(active.consumeAuthorizedPrefix("Hi t"));
    EXPECT_EQ(active.chunk0.text, "here");
    EXPECT_EQ(segmentTexts(active), (std::vector<std::string>{"Hi", " t"}));
    return active;
}

TEST(AutocompleteSessionRestoration, DeletingTabAcceptedTextUndoesTheChunkPromotion) {
    Session session = makeSession();
    Session::ActiveSuggestion active = acceptedThroughHiT();

    auto outcome = session.restoreDeletedBackwardText(" t", deletion("XHi t", " t"), active);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->source, Kind::tabAcceptance);
    EXPECT_EQ(active.chunk0.text, " there");
    EXPECT_EQ(active.pendingAcceptedText, "Hi");
    EXPECT_EQ(active.lastProvenDraft, "X");
    EXPECT_EQ(active.basePrompt.text(), "P:XHi");

    outcome = session.restoreDeletedBackwardText("Hi", deletion("XHi", "Hi", 6), active);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(active.chunk0.text, "Hi");
    EXPECT_TRUE(active.chunk0.modelState.is<Session::Chunk0ModelState::Completed>());
    EXPECT_EQ(active.chunk1.text, " there");
    EXPECT_TRUE(active.chunk1.modelState.is<Session::Chunk1ModelState::Completed>());
    EXPECT_EQ(active.pendingAcceptedText, "");
    EXPECT_TRUE(active.restorableConsumedSegments.empty());
    EXPECT_EQ(active.logicalCandidateConsumedPrefix, "");
    EXPECT_EQ(active.remainingAuthorizedText(), "Hi there");
    EXPECT_EQ(outcome->invalidatedModelRequestID, std::nullopt);
}

TEST(AutocompleteSessionRestoration, APromotedChunkNoLongerInPlaceIsSimplyPrependedTo) {
    Session session = makeSession();
    Session::ActiveSuggestion active = acceptedThroughHiT();
    active.chunk0.text = " thorn";  // refitted since: no longer the held chunk 1
    active.chunk0.modelState = Session::Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    active.pendingAcceptedText = "Hi";
    active.basePrompt =
        Session::ActiveBasePrompt::withSeparateText(active.basePrompt.text(), active.basePrompt.prefix(), "XHi");
    active.logicalCandidateConsumedPrefix = "Hi";
    active.restorableConsumedSegments.pop_back();
    ASSERT_TRUE(active.restoreAuthorizedSuffix(" t"));

    ASSERT_TRUE(session.restoreDeletedBackwardText("Hi", deletion("XHi", "Hi"), active));
    EXPECT_EQ(active.chunk0.text, "Hi thorn");
    EXPECT_TRUE(active.chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>());
    EXPECT_FALSE(active.chunk1.text);
}

TEST(AutocompleteSessionRestoration, OutcomeNamesTheRequestTheRestorationMadeObsolete) {
    struct Case {
        const char* label;
        std::string chunk0;
        std::optional<std::string> chunk1;
        Session::Chunk1ModelState chunk1State;
        std::optional<uint64_t> invalidated;
    };
    for (const Case& c : std::vector<Case>{
             // Consumed as the whole completed chunk 0 while a top-up ran for the empty chunk 1.
             {"top-up left alone", "", std::nullopt, Session::Chunk1ModelState::inFlightTopUp(topUp(7)), std::nullopt},
             // Chunk 0 and a streaming chunk 1 merge behind the restored text: the top-up no longer owns it.
             {"top-up merged away", "there", " now", Session::Chunk1ModelState::inFlightTopUp(topUp(7)), 7},
         }) {
        Session session = makeSession();
        Session::ActiveSuggestion active = activeSuggestion("X", c.chunk0);
        active.chunk1.text = c.chunk1;
        active.chunk1.modelState = c.chunk1State;
        active.manuallyConsumedText = "Hi ";
        active.lastProvenDraft = "XHi ";
        active.basePrompt =
            Session::ActiveBasePrompt::withSeparateText(active.basePrompt.text(), active.basePrompt.prefix(), "XHi ");
        active.logicalCandidateConsumedPrefix = "Hi ";
        active.restorableConsumedSegments = {
            segment("Hi ", Kind::manualGhost, Transition::restoreBeforeCompletedSuccessor(Session::Chunk0ModelState::completed()))};
        active.authorizationLedger = {{.originalText = "Hi ", .consumedPrefix = "Hi "}};

        const auto outcome = session.restoreDeletedBackwardText("Hi ", deletion("XHi ", "Hi "), active);
        ASSERT_TRUE(outcome) << c.label;
        EXPECT_EQ(outcome->invalidatedModelRequestID, c.invalidated) << c.label;
        EXPECT_EQ(active.chunk0.text, "Hi ") << c.label;
        EXPECT_TRUE(active.chunk0.modelState.is<Session::Chunk0ModelState::Completed>()) << c.label;
        EXPECT_EQ(active.chunk1.text, c.chunk0.empty() ? c.chunk1 : std::optional<std::string>(c.chunk0 + *c.chunk1)) << c.label;
        EXPECT_EQ(active.chunk1.modelState.is<Session::Chunk1ModelState::InFlightTopUp>(), !c.invalidated) << c.label;
    }
}

TEST(AutocompleteSessionRestoration, ReducingTheCurrentChunksToTheirSuccessor) {
    // Chunk 0 alone moves to chunk 1 with its state; an initial request still running for it
    // leaves it proven but unanchored.
    struct Case {
        Session::Chunk0ModelState chunk0State;
        std::function<bool(const Session::Chunk1ModelState&)> expected;
    };
    for (const Case& c : std::vector<Case>{
             {Session::Chunk0ModelState::completed(),
              [](const auto& state) { return state.template is<Session::Chunk1ModelState::Completed>(); }},
             {Session::Chunk0ModelState::inFlightTopUp(topUp(4)),
              [](const auto& state) { return state == Session::Chunk1ModelState::inFlightTopUp(topUp(4)); }},
             {Session::Chunk0ModelState::inFlightInitial({.request = modelRequest(3)}),
              [](const auto& state) {
                  return state.template is<Session::Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>();
              }},
         }) {
        Session::ActiveSuggestion active = activeSuggestion("X", "abc");
        active.chunk0.modelState = c.chunk0State;
        active.chunk0TerminalBoundaryProvenByTopUp = true;
        active.preserveTabCaptureUntilTopUpDisplay = true;
        sessionrules::reduceCurrentChunksToRestorationSuccessor(active);
        EXPECT_EQ(active.chunk1.text, "abc");
        EXPECT_TRUE(c.expected(active.chunk1.modelState));
        EXPECT_FALSE(active.chunk0TerminalBoundaryProvenByTopUp);
        EXPECT_FALSE(active.preserveTabCaptureUntilTopUpDisplay);
    }

    // An empty chunk 0 with nothing behind it leaves no chunk 1.
    Session::ActiveSuggestion empty = activeSuggestion("X", "");
    empty.chunk1.factsSource = Session::ModelChunkFactsSource::modelChunk;
    sessionrules::reduceCurrentChunksToRestorationSuccessor(empty);
    EXPECT_FALSE(empty.chunk1.factsSource);
    EXPECT_TRUE(empty.chunk1.modelState.is<Session::Chunk1ModelState::Absent>());
}

TEST(AutocompleteSessionRestoration, ProvenPendingAcceptanceGivesUpTheOldestTabAcceptedText) {
    struct Case {
        const char* label;
        std::vector<Session::RestorableConsumedSuggestionSegment> segments;
        std::string proven;
        bool succeeds;
        std::vector<std::string> kept;
    };
    for (const Case& c : std::vector<Case>{
             {"not the start of the Tab-accepted run",
              {segment("He", Kind::manualGhost), segment("l", Kind::tabAcceptance), segment("lo w", Kind::tabAcceptance)},
              "lo",
              false,
              {"He", "l", "lo w"}},
             {"a whole segment", {segment("lo", Kind::tabAcceptance), segment(" wo", Kind::tabAcceptance)}, "lo", true, {" wo"}},
             {"part of a segment", {segment("lo", Kind::tabAcceptance), segment(" wo", Kind::tabAcceptance)}, "lo w", true, {"o"}},
             {"manual typing before the run is dropped",
              {segment("He", Kind::manualGhost), segment("llo", Kind::tabAcceptance), segment(" w", Kind::tabAcceptance)},
              "llo",
              true,
              {" w"}},
             {"nothing proven", {segment("lo", Kind::tabAcceptance)}, "", true, {"lo"}},
         }) {
        Session::ActiveSuggestion active = activeSuggestion("X", "");
        active.restorableConsumedSegments = c.segments;
        active.manuallyConsumedText = "He";
        EXPECT_EQ(sessionrules::discardProvenPendingAcceptancePrefix(c.proven, active), c.succeeds) << c.label;
        EXPECT_EQ(segmentTexts(active), c.kept) << c.label;
        EXPECT_EQ(active.manuallyConsumedText, c.succeeds && !c.proven.empty() ? "" : "He") << c.label;
    }
}

TEST(AutocompleteSessionRestoration, AcknowledgedTextIsDiscardedFromTheEnd) {
    Session::ActiveSuggestion active = activeSuggestion("X", "");
    const Transition held = Transition::restoreBeforeCompletedSuccessor(Session::Chunk0ModelState::completed());
    active.restorableConsumedSegments = {segment("Hel", Kind::tabAcceptance, held), segment("lo", Kind::tabAcceptance)};

    EXPECT_FALSE(sessionrules::discardRestorableConsumedSuffix("llo", Kind::manualGhost, active));
    EXPECT_FALSE(sessionrules::discardRestorableConsumedSuffix("xlo", Kind::tabAcceptance, active));
    EXPECT_EQ(segmentTexts(active), (std::vector<std::string>{"Hel", "lo"}));

    EXPECT_TRUE(sessionrules::discardRestorableConsumedSuffix("llo", Kind::tabAcceptance, active));
    ASSERT_EQ(segmentTexts(active), std::vector<std::string>{"He"});
    // The head keeps its segment's own transition.
    EXPECT_EQ(active.restorableConsumedSegments[0].chunkTransition, held);
    EXPECT_TRUE(sessionrules::discardRestorableConsumedSuffix("", Kind::manualGhost, active));
}

}  // namespace
}  // namespace corvaline
