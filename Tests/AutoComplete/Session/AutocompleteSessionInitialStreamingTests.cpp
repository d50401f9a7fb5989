#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/ModelRunScript.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using Termination = InferenceGenerationTermination;
using testing::decisionNames;
using testing::ModelRunOwner;
using testing::Names;
using testing::provenPrefix;

const Names reanchored{"model.initialRequestReanchored", "model.initialRequest"};

TEST(AutocompleteInitialStreamingTest, StreamedPrefixesShowTheFirstSuggestionEarlyAndOnlyEverExtendIt) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    EXPECT_TRUE(owner.session.shouldObserveModelProgress(1));
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(2));

    // A single word may still go on: nothing fits yet, so the prefix is kept for later.
    EXPECT_EQ(decisionNames(*owner.stream(1, {" big"})), (Names{"model.initialPrefixHeld"}));
    ASSERT_TRUE(owner.session.state.is<Session::WaitingInitial>());
    EXPECT_EQ(owner.waiting().inFlightProvenPrefix->rawText, " big");
    EXPECT_FALSE(owner.shown);

    // The first word is proven by the one after it. The held attempt had drawn display 1.
    EXPECT_EQ(decisionNames(*owner.stream(1, {" big", " world"})),
              (Names{"model.initialPrefixAdmitted", "model.initialChunkAccepted", "display.fitted"}));
    EXPECT_EQ(owner.shownText(), " big");
    EXPECT_EQ(owner.shown->displayID(), 2u);
    EXPECT_EQ(owner.active().chunk0.text, " big world");
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::InFlightInitial>());
    EXPECT_EQ(owner.updates.back().modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    EXPECT_TRUE(owner.session.shouldObserveModelProgress(1));

    // The same prefix again changes nothing; a longer one extends what is shown under a new identity.
    EXPECT_EQ(*owner.stream(1, {" big", " world"}), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(decisionNames(*owner.stream(1, {" big", " world", " is"})),
              (Names{"model.initialChunkAccepted", "model.initialPrefixExtended", "display.fitted"}));
    EXPECT_EQ(owner.shownUnits(), (std::vector<std::string>{" big", " world"}));
    EXPECT_EQ(owner.shown->displayID(), 3u);

    // The completed answer anchors the suggestion; the model ended it, so no top-up follows.
    const AutocompleteSessionUpdate& completed = owner.complete(1, {" big", " world", " is", " here"});
    EXPECT_EQ(decisionNames(completed), (Names{"model.initialChunkAccepted", "model.initialPrefixCompleted", "display.fitted"}));
    EXPECT_FALSE(completed.modelRequest);
    EXPECT_EQ(owner.shownText(), " big world is here");
    EXPECT_EQ(owner.shown->displayID(), 4u);
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::Completed>());
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(1));
    EXPECT_EQ(owner.requests.size(), 1u);
}

TEST(AutocompleteInitialStreamingTest, ARefitThatShowsTheSameTextKeepsItsDisplayIdentifier) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    owner.stream(1, {" big", " world"});
    ASSERT_EQ(owner.shownText(), " big");
    const uint64_t displayID = owner.shown->displayID();

    // The longer prefix only lengthens the word that is held back.
    EXPECT_EQ(decisionNames(*owner.stream(1, {" big", " world", "s"})),
              (Names{"model.initialChunkAccepted", "model.initialPrefixExtended", "display.fitted"}));
    EXPECT_EQ(owner.active().chunk0.text, " big worlds");
    EXPECT_EQ(owner.shownText(), " big");
    EXPECT_EQ(owner.shown->displayID(), displayID);
    EXPECT_EQ(owner.session.nextDisplayID, displayID + 1);
}

TEST(AutocompleteInitialStreamingTest, ACompletedAnswerCutShortAsksForATopUpInTheSameUpdate) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    owner.stream(1, {" big", " world"});
    const AutocompleteSessionUpdate& completed = owner.complete(1, {" big", " world", " is"}, Termination::visibleTokenBudget);
    EXPECT_EQ(decisionNames(completed), (Names{"model.initialChunkAccepted", "model.initialPrefixCompleted",
                                               "model.topUpRequested", "display.fitted"}));
    ASSERT_TRUE(completed.modelRequest);
    EXPECT_EQ(completed.modelRequest->id, 2u);
    EXPECT_EQ(completed.modelRequest->prompt, "Notes:\nHello big world is");
    EXPECT_EQ(completed.modelRequest->requiredPromptSuffix, "Hello big world is");
    EXPECT_EQ(completed.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    // The last word may still continue; what is before it is shown.
    EXPECT_EQ(owner.shownText(), " big world");
    EXPECT_TRUE(owner.session.shouldObserveModelProgress(2));
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(1));
}

TEST(AutocompleteInitialStreamingTest, AnswersThatContradictWhatWasStreamedAreDropped) {
    {
        // Still waiting: the request is issued again for the current prompt.
        ModelRunOwner owner;
        owner.beginTyping("Hello");
        owner.stream(1, {" big"});
        const AutocompleteSessionUpdate& update = owner.complete(1, {" bag", " world"});
        EXPECT_EQ(decisionNames(update), reanchored);
        ASSERT_TRUE(update.modelRequest);
        EXPECT_EQ(update.modelRequest->id, 2u);
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
        EXPECT_EQ(update.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
        EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Unchanged>());
        EXPECT_FALSE(owner.waiting().inFlightProvenPrefix);
        // The old request's late output is no longer observed, nor taken when it arrives anyway.
        EXPECT_FALSE(owner.stream(1, {" bag", " world", " is"}));
        EXPECT_EQ(owner.session.receive(provenPrefix(1, {" bag", " world", " is"})), AutocompleteSessionUpdate::unchanged());
    }
    {
        // Already shown: the suggestion is given up and asked for afresh.
        ModelRunOwner owner;
        owner.beginTyping("Hello");
        owner.stream(1, {" big", " world"});
        ASSERT_TRUE(owner.shown);
        const AutocompleteSessionUpdate& update = owner.complete(1, {" bog", " world"});
        EXPECT_EQ(decisionNames(update), reanchored);
        EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Clear>());
        EXPECT_EQ(update.clearSurfaceID, ModelRunOwner::surfaceID);
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
        ASSERT_TRUE(update.modelRequest);
        EXPECT_EQ(update.modelRequest->prompt, "Notes:\nHello");
        EXPECT_FALSE(owner.shown);
        EXPECT_TRUE(owner.session.state.is<Session::WaitingInitial>());
        EXPECT_TRUE(owner.session.shouldObserveModelProgress(update.modelRequest->id));
    }
}

TEST(AutocompleteInitialStreamingTest, TypingAheadOfTheRequestReanchorsItOnlyWhenTheModelDiverges) {
    {
        ModelRunOwner owner;
        owner.beginTyping("Hello");
        owner.typeAhead(" wo");
        const AutocompleteSessionUpdate update = *owner.stream(1, {" big"});
        EXPECT_EQ(decisionNames(update), reanchored);
        ASSERT_TRUE(update.modelRequest);
        EXPECT_EQ(update.modelRequest->prompt, "Notes:\nHello wo");
        EXPECT_EQ(update.modelRequest->requiredPromptSuffix, "Hello wo");
        EXPECT_EQ(owner.waiting().requestContext.promptUserDraft, "Hello wo");
        EXPECT_TRUE(owner.session.shouldObserveModelProgress(2));
        EXPECT_FALSE(owner.session.shouldObserveModelProgress(1));
    }
    {
        // A silent request for a blank field no longer is one once the field holds text.
        ModelRunOwner owner;
        owner.beginTyping("");
        std::get<Session::WaitingInitial>(owner.session.state.value).isSilent = true;
        owner.typeAhead("wo");
        EXPECT_EQ(decisionNames(*owner.stream(1, {" big"})), reanchored);
        EXPECT_FALSE(owner.waiting().isSilent);
    }
    {
        // The user is ahead of the model: the prefix waits for more bytes.
        ModelRunOwner owner;
        owner.beginTyping("Hello");
        owner.typeAhead(" big w");
        EXPECT_EQ(decisionNames(*owner.stream(1, {" big"})), (Names{"model.initialPrefixHeld"}));
        EXPECT_EQ(owner.waiting().request.id, 1u);
    }
    {
        // The model is ahead of the user: what is left after the typing is shown.
        ModelRunOwner owner;
        owner.beginTyping("Hello");
        owner.typeAhead(" bi");
        EXPECT_EQ(decisionNames(*owner.stream(1, {" big", " world", " is"})),
                  (Names{"model.initialPrefixAdmitted", "model.initialChunkReconciled", "display.fitted"}));
        EXPECT_EQ(owner.shownText(), "g world");
        EXPECT_EQ(owner.active().logicalCandidateConsumedPrefix, " bi");
    }
}

TEST(AutocompleteInitialStreamingTest, TypingOverTheShownSuggestionThatTheModelContradictsRestartsIt) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    owner.stream(1, {" big", " world"});
    // The suggestion's prompt now holds typed text the model is not producing.
    Session::ActiveSuggestion& active = owner.active();
    active.basePrompt.append(" bog");
    const AutocompleteSessionUpdate update = *owner.stream(1, {" big", " world", " is"});
    EXPECT_EQ(decisionNames(update), reanchored);
    EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Clear>());
    ASSERT_TRUE(update.modelRequest);
    EXPECT_EQ(update.modelRequest->prompt, "Notes:\nHello bog");
    EXPECT_EQ(update.modelRequest->requiredPromptSuffix, "Hello bog");
    EXPECT_TRUE(owner.session.state.is<Session::WaitingInitial>());
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(1));
}

TEST(AutocompleteInitialStreamingTest, AnAnswerTheUserTypedThroughAsksForWhatFollowsIt) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    owner.stream(1, {" big", " world"});
    // The user types the rest of the suggestion by hand.
    Session::ActiveSuggestion& active = owner.active();
    ASSERT_TRUE(sessionrules::consumeSuggestion(active, " big world", Session::ModelChunkFactsSource::inheritedFromManualGhost,
                                                Session::RestorableConsumptionKind::manualGhost));
    active.basePrompt.append(" big world");
    active.lastProvenDraft += " big world";

    const AutocompleteSessionUpdate& update = owner.complete(1, {" big", " world"});
    EXPECT_EQ(decisionNames(update),
              (Names{"model.initialChunkCompletedAfterConsumption", "display.inlineUnavailable", "display.cleared"}));
    ASSERT_TRUE(update.modelRequest);
    EXPECT_EQ(update.modelRequest->prompt, "Notes:\nHello big world");
    EXPECT_EQ(owner.active().chunk0.text, "");
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::Completed>());
    EXPECT_TRUE(owner.session.shouldObserveModelProgress(update.modelRequest->id));
}

TEST(AutocompleteInitialStreamingTest, ARejectedCompletionKeepsTheStreamedText) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    owner.stream(1, {" big", " world"});
    const uint64_t displayID = owner.shown->displayID();
    // The answer goes on from where the stream was, but nothing of it may be shown inline.
    const AutocompleteSessionUpdate& update = owner.complete(1, {" big", " world", "\u2028", "next"});
    EXPECT_EQ(decisionNames(update).front(), "model.initialCompletionHeld");
    EXPECT_FALSE(update.modelRequest);
    EXPECT_EQ(owner.active().chunk0.text, " big world");
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>());
    EXPECT_EQ(owner.shownText(), " big");
    EXPECT_EQ(owner.shown->displayID(), displayID);
}

// The answer of a waiting request when nothing of it was shown.
class WaitingInitialAnswerTest : public ::testing::Test {
protected:
    ModelRunOwner owner;
};

TEST_F(WaitingInitialAnswerTest, ARejectedAnswerEndsTheWorkOrIsAskedForAgainOnceThePromptMoved) {
    owner.beginTyping("Hello");
    const AutocompleteSessionUpdate& idle = owner.complete(1, {"\n", "\n"});
    EXPECT_EQ(decisionNames(idle), (Names{"display.inlineUnavailable"}));
    EXPECT_TRUE(idle.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_TRUE(idle.tabCapture.is<AutocompleteTabCaptureUpdate::Unavailable>());
    EXPECT_FALSE(idle.modelRequest);
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());

    owner.beginTyping("Hello");
    owner.typeAhead(" th");
    const AutocompleteSessionUpdate& again = owner.complete(2, {"\n", "\n"});
    EXPECT_EQ(decisionNames(again), (Names{"display.inlineUnavailable", "model.initialChunkDropped", "model.initialRequest"}));
    ASSERT_TRUE(again.modelRequest);
    EXPECT_EQ(again.modelRequest->requiredPromptSuffix, "Hello th");
    EXPECT_EQ(again.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    EXPECT_EQ(again.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
}

TEST_F(WaitingInitialAnswerTest, AnAnswerTheSurfaceCannotShowIsKeptHidden) {
    owner.beginTyping("Hello");
    std::get<Session::WaitingInitial>(owner.session.state.value).placement.reset();
    const AutocompleteSessionUpdate& update = owner.complete(1, {" big", " world"});
    EXPECT_EQ(decisionNames(update), (Names{"candidate.qualityAccepted", "model.initialChunkAccepted", "model.initialChunkHeld"}));
    EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Clear>());
    const auto* hidden = owner.session.state.as<Session::HiddenInitialCandidate>();
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->chunk, " big world");
    EXPECT_EQ(hidden->requestID, 1u);
    EXPECT_EQ(hidden->chunkFactsSource, Session::ModelChunkFactsSource::modelChunk);
}

TEST_F(WaitingInitialAnswerTest, ASilentRequestForABlankFieldKeepsItsAnswerHiddenWithoutClearing) {
    owner.beginTyping("");
    auto& waiting = std::get<Session::WaitingInitial>(owner.session.state.value);
    waiting.isSilent = true;
    waiting.prompt = "Notes:\nDear team,";
    waiting.request.prompt = waiting.prompt;
    const AutocompleteSessionUpdate& update = owner.complete(1, {" thanks"});
    EXPECT_EQ(decisionNames(update), (Names{"candidate.qualityAccepted", "model.initialChunkHeld"}));
    EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_TRUE(update.tabCapture.is<AutocompleteTabCaptureUpdate::Unchanged>());
    EXPECT_TRUE(owner.session.state.is<Session::HiddenInitialCandidate>());
}

TEST_F(WaitingInitialAnswerTest, AnAnswerWithoutExactFactsIsStillShown) {
    owner.beginTyping("Hello");
    AutocompleteModelChunk chunk = testing::completedChunk(1, {" big", " world"});
    chunk.facts.reset();
    owner.apply(owner.session.receive(chunk));
    ASSERT_TRUE(owner.session.state.is<Session::ActiveSuggestion>());
    EXPECT_EQ(owner.active().chunk0.factsSource, Session::ModelChunkFactsSource::unavailable);
    EXPECT_FALSE(owner.active().chunk0.facts);

    const uint64_t second = owner.beginTyping("Hello").id;
    chunk = testing::completedChunk(second, {" big", " world"});
    chunk.facts = testing::distributionFacts({" big", " wor"}, Termination::stopToken);
    owner.apply(owner.session.receive(chunk));
    ASSERT_TRUE(owner.session.state.is<Session::ActiveSuggestion>());
    EXPECT_EQ(owner.active().chunk0.factsSource, Session::ModelChunkFactsSource::modelChunk);
    EXPECT_EQ(owner.active().chunk0.facts->availability, AutocompleteScopedTokenEvidenceAvailability::invalidRuntimeAlignment);
}

TEST(AutocompleteInitialStreamingTest, TypingThatConsumesTheWholeAnswerIsRecognised) {
    ModelRunOwner owner;
    owner.beginTyping("Hello");
    const Session::WaitingInitial nothingTyped = owner.waiting();
    EXPECT_FALSE(sessionrules::initialChunkWasFullyConsumed("", nothingTyped));
    owner.typeAhead("  big");
    EXPECT_TRUE(sessionrules::initialChunkWasFullyConsumed(" big", owner.waiting()));
    EXPECT_TRUE(sessionrules::initialChunkWasFullyConsumed("\u00A0big", owner.waiting()));
    EXPECT_FALSE(sessionrules::initialChunkWasFullyConsumed(" big world", owner.waiting()));
}

}  // namespace
}  // namespace corvaline
