#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using Active = Session::ActiveSuggestion;
using Source = Session::ModelChunkFactsSource;
using Kind = Session::RestorableConsumptionKind;
using Transition = Session::RestorableChunkTransition;
using Termination = InferenceGenerationTermination;
using testing::distributionFacts;
using testing::modelEvidence;

Session::InFlightTopUp topUpWithID(uint64_t id) {
    return {.request = {.id = id}};
}

TEST(AutocompleteChunkPromotionTest, Chunk1TakesChunk0sPlaceWithAMatchingModelState) {
    Active none{.chunk0 = {.text = "", .factsSource = Source::modelChunk}};
    const Active before = none;
    EXPECT_FALSE(sessionrules::promoteChunk1ToChunk0(none));
    EXPECT_EQ(none, before);

    struct Case {
        Session::Chunk1ModelState chunk1State;
        std::optional<Source> chunk1Source;
        Session::Chunk0ModelState expectedChunk0State;
        Source expectedSource;
    };
    const Case cases[] = {
        {Session::Chunk1ModelState::inFlightTopUp(topUpWithID(7)), Source::modelProvenPrefix,
         Session::Chunk0ModelState::inFlightTopUp(topUpWithID(7)), Source::modelProvenPrefix},
        {Session::Chunk1ModelState::completed(), Source::modelChunk, Session::Chunk0ModelState::completed(), Source::modelChunk},
        {Session::Chunk1ModelState::provenPrefixWithoutCompletedAnchor(), Source::modelChunk,
         Session::Chunk0ModelState::provenPrefixWithoutCompletedAnchor(), Source::modelChunk},
        {Session::Chunk1ModelState::absent(), Source::modelProvenPrefix,
         Session::Chunk0ModelState::provenPrefixWithoutCompletedAnchor(), Source::modelProvenPrefix},
        {Session::Chunk1ModelState::absent(), Source::modelChunk, Session::Chunk0ModelState::completed(), Source::modelChunk},
        {Session::Chunk1ModelState::absent(), std::nullopt, Session::Chunk0ModelState::completed(), Source::unavailable},
    };
    for (const Case& testCase : cases) {
        Active active{.chunk0 = {.text = ""},
                      .chunk0TerminalBoundaryProvenByTopUp = true,
                      .chunk1 = {.text = " there",
                                 .facts = modelEvidence({" there"}, Termination::stopToken),
                                 .factsSource = testCase.chunk1Source,
                                 .modelState = testCase.chunk1State}};
        EXPECT_TRUE(sessionrules::promoteChunk1ToChunk0(active));
        EXPECT_EQ(active.chunk0.text, " there");
        EXPECT_EQ(active.chunk0.facts, modelEvidence({" there"}, Termination::stopToken));
        EXPECT_EQ(active.chunk0.factsSource, testCase.expectedSource);
        EXPECT_EQ(active.chunk0.modelState, testCase.expectedChunk0State);
        EXPECT_FALSE(active.chunk0TerminalBoundaryProvenByTopUp);
        EXPECT_EQ(active.chunk1.text, std::nullopt);
        EXPECT_EQ(active.chunk1.facts, std::nullopt);
        EXPECT_EQ(active.chunk1.factsSource, std::nullopt);
        EXPECT_EQ(active.chunk1.modelState, Session::Chunk1ModelState::absent());
    }
}

TEST(AutocompleteChunkPromotionTest, TopUpTextProvesABoundaryUnlessItContinuesTheLastWord) {
    struct Case {
        std::string text;
        bool proves;
    };
    const Case cases[] = {
        {" world", true},
        {"world", false},
        {".", true},
        {"-", true},
        {"-based", false},
        {"- ", true},
        {"'s", false},
        {"\u2019 ", true},
        {"_1", false},
        {"\u0301x", false},
        {"\U0001F3FD", false},
        {"\n", true},
        {"7", false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(sessionrules::topUpProvesChunk0TerminalBoundary(testCase.text, std::nullopt), testCase.proves) << testCase.text;
    }
    for (Termination termination : {Termination::stopToken, Termination::inlineBoundary}) {
        EXPECT_TRUE(sessionrules::topUpProvesChunk0TerminalBoundary("", distributionFacts({}, termination)));
    }
    for (Termination termination : {Termination::visibleTokenBudget, Termination::modelTokenLimit, Termination::streamEnded}) {
        EXPECT_FALSE(sessionrules::topUpProvesChunk0TerminalBoundary("", distributionFacts({}, termination)));
    }
    EXPECT_FALSE(sessionrules::topUpProvesChunk0TerminalBoundary("", distributionFacts({}, std::nullopt)));
    EXPECT_FALSE(sessionrules::topUpProvesChunk0TerminalBoundary("", std::nullopt));

    EXPECT_TRUE(sessionrules::topUpHasNoVisibleLexicalContent("!!"));
    EXPECT_FALSE(sessionrules::topUpHasNoVisibleLexicalContent(" 42"));
    EXPECT_TRUE(sessionrules::topUpHasNoVisibleLexicalContent(""));
    EXPECT_TRUE(sessionrules::topUpHasNoVisibleLexicalContent("\nwords after the break"));
}

TEST(AutocompleteChunkPromotionTest, AbandonedTopUpsKeepAdmittedTextWithoutAnAnchor) {
    Active withoutText{.chunk1 = {.modelState = Session::Chunk1ModelState::inFlightTopUp(topUpWithID(3))},
                       .preserveTabCaptureUntilTopUpDisplay = true};
    sessionrules::abandonInFlightTopUp(Session::ModelChunkSlot::chunk1, withoutText);
    EXPECT_EQ(withoutText.chunk1.modelState, Session::Chunk1ModelState::absent());
    EXPECT_FALSE(withoutText.preserveTabCaptureUntilTopUpDisplay);

    Active admitted = withoutText;
    admitted.chunk1.text = " more";
    admitted.chunk1.modelState = Session::Chunk1ModelState::inFlightTopUp(topUpWithID(3));
    admitted.preserveTabCaptureUntilTopUpDisplay = true;
    sessionrules::abandonInFlightTopUp(Session::ModelChunkSlot::chunk1, admitted);
    EXPECT_EQ(admitted.chunk1.modelState, Session::Chunk1ModelState::provenPrefixWithoutCompletedAnchor());
    EXPECT_FALSE(admitted.preserveTabCaptureUntilTopUpDisplay);

    Active promoted{
        .chunk0 = {.text = " more", .modelState = Session::Chunk0ModelState::inFlightTopUp(topUpWithID(4))}};
    sessionrules::abandonInFlightTopUp(Session::ModelChunkSlot::chunk0, promoted);
    EXPECT_EQ(promoted.chunk0.modelState, Session::Chunk0ModelState::provenPrefixWithoutCompletedAnchor());
    EXPECT_EQ(promoted.chunk0.text, " more");
}

TEST(AutocompleteChunkPromotionTest, InFlightChunksAreReconciledWithTypedTextAtACanonicalSeam) {
    const Session::NormalizedModelChunk chunk{
        .text = " Hello", .facts = modelEvidence({" Hel", "lo"}, std::nullopt), .factsSource = Source::modelChunk};
    using Result = Session::InFlightChunkReconciliation;

    EXPECT_EQ(sessionrules::reconcileInFlightChunk(chunk, "", "Say"), Result{Result::Remaining{chunk}});

    const Result partial = sessionrules::reconcileInFlightChunk(chunk, " Hel", "Say");
    ASSERT_TRUE(partial.is<Result::Remaining>());
    const std::optional<Session::NormalizedModelChunk>& rest = partial.as<Result::Remaining>()->chunk;
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->text, "lo");
    EXPECT_EQ(rest->facts, AutocompleteTokenEvidenceProjection::keepingSuffix("lo", " Hello", chunk.facts));
    EXPECT_EQ(rest->factsSource, Source::inheritedFromTypedAheadChunk);
    EXPECT_EQ(rest->quality, chunk.quality);

    EXPECT_EQ(sessionrules::reconcileInFlightChunk(chunk, "  Hello", "Say"), Result{Result::Remaining{std::nullopt}});
    EXPECT_EQ(sessionrules::reconcileInFlightChunk(chunk, " Hello there", "Say"), Result{Result::TypedPastChunk{}});
    EXPECT_EQ(sessionrules::reconcileInFlightChunk(chunk, " Help", "Say"), Result{Result::Diverged{}});

    Session::NormalizedModelChunk withoutFacts = chunk;
    withoutFacts.facts.reset();
    const Result bare = sessionrules::reconcileInFlightChunk(withoutFacts, " Hel", "Say");
    EXPECT_EQ(bare.as<Result::Remaining>()->chunk->facts, std::nullopt);
    EXPECT_EQ(bare.as<Result::Remaining>()->chunk->factsSource, Source::unavailable);
}

TEST(AutocompleteConsumptionTest, ConsumingTheEmptyTextOrANonPrefixChangesNothing) {
    Active active{.chunk0 = {.text = " world"}, .chunk1 = {.text = " again"}};
    const Active before = active;
    EXPECT_TRUE(sessionrules::consumeSuggestion(active, "", Source::inheritedFromManualGhost, Kind::manualGhost));
    EXPECT_EQ(active, before);
    EXPECT_FALSE(sessionrules::consumeSuggestion(active, " world againX", Source::inheritedFromManualGhost, Kind::manualGhost));
    EXPECT_EQ(active, before);
    EXPECT_FALSE(sessionrules::advance(active, " x"));
    EXPECT_EQ(active, before);
}

TEST(AutocompleteConsumptionTest, ConsumingAllOfChunk0RecordsHowToRestoreIt) {
    Active completed{.chunk0 = {.text = " world", .facts = modelEvidence({" world"}, Termination::stopToken)}};
    EXPECT_TRUE(sessionrules::consumeSuggestion(completed, " world", Source::inheritedFromManualGhost, Kind::manualGhost));
    EXPECT_EQ(completed.chunk0.text, "");
    EXPECT_EQ(completed.chunk0.facts, std::nullopt);
    EXPECT_EQ(completed.chunk0.factsSource, Source::unavailable);
    EXPECT_EQ(completed.chunk0.modelState, Session::Chunk0ModelState::completed());
    EXPECT_EQ(completed.logicalCandidateConsumedPrefix, " world");
    ASSERT_EQ(completed.restorableConsumedSegments.size(), 1u);
    EXPECT_EQ(completed.restorableConsumedSegments[0],
              (Session::RestorableConsumedSuggestionSegment{
                  .text = " world",
                  .facts = modelEvidence({" world"}, Termination::stopToken),
                  .factsSource = Source::inheritedFromManualGhost,
                  .consumptionKind = Kind::manualGhost,
                  .chunkTransition = Transition::restoreBeforeCompletedSuccessor(Session::Chunk0ModelState::completed())}));

    const Session::Chunk0ModelState running = Session::Chunk0ModelState::inFlightInitial({.request = {.id = 2}});
    Active inFlight{.chunk0 = {.text = " world", .modelState = running}};
    EXPECT_TRUE(sessionrules::consumeSuggestion(inFlight, " world", Source::inheritedFromManualGhost, Kind::manualGhost));
    EXPECT_EQ(inFlight.restorableConsumedSegments[0].chunkTransition, Transition::prependToCurrentChunk());
    EXPECT_EQ(inFlight.restorableConsumedSegments[0].factsSource, Source::unavailable);
    EXPECT_EQ(inFlight.chunk0.modelState, running);
}

TEST(AutocompleteConsumptionTest, ConsumptionAcrossBothChunksPromotesChunk1) {
    const AutocompleteScopedTokenEvidence chunk0Facts = modelEvidence({" Hello"}, Termination::visibleTokenBudget);
    const AutocompleteScopedTokenEvidence chunk1Facts = modelEvidence({" wor", "ld"}, Termination::stopToken);
    Active active{.chunk0 = {.text = " Hello", .facts = chunk0Facts, .factsSource = Source::modelChunk},
                  .chunk0TerminalBoundaryProvenByTopUp = true,
                  .chunk1 = {.text = " world",
                             .facts = chunk1Facts,
                             .factsSource = Source::modelChunk,
                             .modelState = Session::Chunk1ModelState::completed()}};
    EXPECT_TRUE(sessionrules::consumeSuggestion(active, " Hello wo", Source::inheritedFromManualGhost, Kind::manualGhost));

    EXPECT_EQ(active.chunk0.text, "rld");
    EXPECT_EQ(active.chunk0.facts, AutocompleteTokenEvidenceProjection::project(" world", {3, 6}, chunk1Facts));
    EXPECT_EQ(active.chunk0.factsSource, Source::inheritedFromManualGhost);
    EXPECT_EQ(active.chunk0.modelState, Session::Chunk0ModelState::completed());
    EXPECT_FALSE(active.chunk0TerminalBoundaryProvenByTopUp);
    EXPECT_EQ(active.chunk1.text, std::nullopt);
    EXPECT_EQ(active.chunk1.modelState, Session::Chunk1ModelState::absent());
    EXPECT_EQ(active.logicalCandidateConsumedPrefix, " Hello wo");

    ASSERT_EQ(active.restorableConsumedSegments.size(), 2u);
    EXPECT_EQ(active.restorableConsumedSegments[0],
              (Session::RestorableConsumedSuggestionSegment{
                  .text = " Hello",
                  .facts = chunk0Facts,
                  .factsSource = Source::inheritedFromManualGhost,
                  .consumptionKind = Kind::manualGhost,
                  .chunkTransition = Transition::restorePromotedChunk1(
                      {.text = " world", .facts = chunk1Facts, .factsSource = Source::modelChunk},
                      Session::Chunk0ModelState::completed())}));
    EXPECT_EQ(active.restorableConsumedSegments[1],
              (Session::RestorableConsumedSuggestionSegment{
                  .text = " wo",
                  .facts = AutocompleteTokenEvidenceProjection::project(" world", {0, 3}, chunk1Facts),
                  .factsSource = Source::inheritedFromManualGhost,
                  .consumptionKind = Kind::manualGhost,
                  .chunkTransition = Transition::prependToCurrentChunk()}));
}

TEST(AutocompleteConsumptionTest, TextViewingTheSuggestionsOwnChunkIsConsumedAsItWas) {
    // Taking all of chunk 0 by passing chunk 0 itself: the promotion that follows rewrites the
    // chunk the text was read from.
    Active active{.chunk0 = {.text = " a"},
                  .chunk1 = {.text = " b", .modelState = Session::Chunk1ModelState::completed()}};
    EXPECT_TRUE(sessionrules::consumeSuggestion(active, active.chunk0.text, Source::inheritedFromManualGhost, Kind::manualGhost));
    EXPECT_EQ(active.logicalCandidateConsumedPrefix, " a");
    EXPECT_EQ(active.chunk0.text, " b");
    ASSERT_EQ(active.restorableConsumedSegments.size(), 1u);
    EXPECT_EQ(active.restorableConsumedSegments[0].text, " a");

    Active accepted{.basePrompt = Session::ActiveBasePrompt::joined("", "Hi"), .chunk0 = {.text = " a"}, .chunk1 = {.text = " b"}};
    EXPECT_TRUE(sessionrules::advance(accepted, accepted.chunk0.text));
    EXPECT_EQ(accepted.basePrompt.text(), "Hi a");
    EXPECT_EQ(accepted.pendingAcceptedText, " a");
    EXPECT_EQ(accepted.logicalCandidateConsumedPrefix, " a");
}

TEST(AutocompleteConsumptionTest, CutsByBytesEvenBetweenALetterAndItsMark) {
    Active active{.chunk0 = {.text = " cafe\u0301 au lait"}};
    EXPECT_TRUE(sessionrules::consumeSuggestion(active, " cafe", Source::inheritedFromManualGhost, Kind::manualGhost));
    EXPECT_EQ(active.chunk0.text, "\u0301 au lait");
}

TEST(AutocompleteConsumptionTest, AdvanceMovesAcceptedTextIntoTheBasePrompt) {
    Active active{.basePrompt = Session::ActiveBasePrompt::joined("Note: ", "Hi"),
                  .chunk0 = {.text = " there you"}};
    EXPECT_TRUE(sessionrules::advance(active, " there"));
    EXPECT_EQ(active.basePrompt.text(), "Note: Hi there");
    EXPECT_EQ(active.basePrompt.userDraft(), "Hi there");
    EXPECT_EQ(active.pendingAcceptedText, " there");
    EXPECT_EQ(active.chunk0.text, " you");
    EXPECT_EQ(active.restorableConsumedSegments.back().consumptionKind, Kind::tabAcceptance);
}

TEST(AutocompleteChunkNormalizationTest, InlineCutRefusesTextWithNothingVisible) {
    EXPECT_EQ(sessionrules::normalizedChunk(" world\nnext line"), " world");
    EXPECT_EQ(sessionrules::normalizedChunk("   "), std::nullopt);
    EXPECT_EQ(sessionrules::normalizedChunk("  \nword"), std::nullopt);
    EXPECT_EQ(sessionrules::normalizedChunk(""), std::nullopt);
}

TEST(AutocompleteChunkNormalizationTest, SeamWhitespaceBecomesCanonical) {
    const auto chunk = [](std::string text) {
        return Session::NormalizedModelChunk{
            .text = text, .facts = modelEvidence({text}, Termination::stopToken), .factsSource = Source::modelChunk};
    };
    for (const std::string text : {"\tword", "\nword", "word", " word"}) {
        const Session::BoundaryWhitespaceNormalization kept = sessionrules::normalizeBoundaryWhitespace(chunk(text), "Hi", "chunk0");
        EXPECT_EQ(kept.chunk, chunk(text)) << text;
        EXPECT_TRUE(kept.decisions.empty()) << text;
    }

    const Session::BoundaryWhitespaceNormalization doubled = sessionrules::normalizeBoundaryWhitespace(chunk("  word"), "Hi", "chunk0");
    ASSERT_TRUE(doubled.chunk);
    EXPECT_EQ(doubled.chunk->text, " word");
    EXPECT_EQ(doubled.chunk->factsSource, Source::modelChunk);
    EXPECT_EQ(doubled.chunk->facts, AutocompleteTokenEvidenceProjection::keepingSuffix(" word", "  word", chunk("  word").facts));
    EXPECT_EQ(testing::decisionNames(doubled.decisions), (std::vector<std::string>{"model.boundaryWhitespaceConsumed"}));

    const Session::BoundaryWhitespaceNormalization dropped = sessionrules::normalizeBoundaryWhitespace(chunk("  "), "Hi ", "chunk1");
    EXPECT_EQ(dropped.chunk, std::nullopt);
    EXPECT_EQ(testing::decisionNames(dropped.decisions), (std::vector<std::string>{"model.boundaryWhitespaceConsumed"}));
}

}  // namespace
}  // namespace corvaline
