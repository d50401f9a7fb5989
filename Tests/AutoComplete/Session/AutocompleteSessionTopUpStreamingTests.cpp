#include <gtest/gtest.h>

#include <algorithm>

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
using Units = std::vector<std::string>;

// A suggestion showing " big world" whose completed first chunk asked for top-up request 2.
class TopUpStreamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.beginTyping("Hello");
        owner.stream(1, {" big", " world"});
        owner.complete(1, {" big", " world", " is"}, Termination::visibleTokenBudget);
        ASSERT_TRUE(owner.session.shouldObserveModelProgress(2));
        ASSERT_EQ(owner.shownText(), " big world");
    }

    const Session::InFlightTopUp& topUp() {
        return std::get<Session::Chunk1ModelState::InFlightTopUp>(owner.active().chunk1.modelState.value).topUp;
    }

    ModelRunOwner owner;
};

TEST_F(TopUpStreamingTest, TopUpPrefixesFillChunk1AndTheCompletedAnswerAnchorsIt) {
    const uint64_t firstDisplay = owner.shown->displayID();
    EXPECT_EQ(decisionNames(*owner.stream(2, {" a"})), (Names{"model.topUpPrefixAdmitted", "display.fitted"}));
    EXPECT_EQ(owner.active().chunk1.text, " a");
    EXPECT_EQ(owner.active().chunk1.factsSource, Session::ModelChunkFactsSource::modelProvenPrefix);
    // The space in front of the top-up proves that chunk 0's last word has ended.
    EXPECT_TRUE(owner.active().chunk0TerminalBoundaryProvenByTopUp);
    EXPECT_EQ(owner.shownText(), " big world is");
    EXPECT_EQ(owner.shown->displayID(), firstDisplay + 1);
    EXPECT_EQ(topUp().provenPrefix, (Session::ProvenTopUpPrefix{.requestID = 2, .rawText = " a", .admittedText = " a"}));

    // Repeated and shorter prefixes do not move the progress on.
    EXPECT_EQ(*owner.stream(2, {" a"}), AutocompleteSessionUpdate::unchanged());

    const AutocompleteSessionUpdate& completed = owner.complete(2, {" a", " cat"});
    EXPECT_EQ(decisionNames(completed), (Names{"candidate.qualityAccepted", "display.fitted"}));
    EXPECT_FALSE(completed.modelRequest);
    EXPECT_EQ(owner.active().chunk1.text, " a cat");
    EXPECT_TRUE(owner.active().chunk1.modelState.is<Session::Chunk1ModelState::Completed>());
    EXPECT_EQ(owner.shownUnits(), (Units{" big", " world", " is", " a"}));
    EXPECT_EQ(owner.shown->displayID(), firstDisplay + 2);
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(2));
}

TEST_F(TopUpStreamingTest, APrefixWhoseFactsContradictItIsHeldWithoutBeingRecorded) {
    AutocompleteProvenModelPrefix inconsistent = provenPrefix(2, {" a", " cat"});
    inconsistent.sampledTokenCount = 3;
    const AutocompleteSessionUpdate held = owner.apply(owner.session.receive(inconsistent));
    EXPECT_EQ(decisionNames(held), (Names{"model.topUpPrefixHeld"}));
    EXPECT_TRUE(held.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_EQ(held.surfaceProof, owner.active().surfaceProof);
    EXPECT_FALSE(topUp().provenPrefix);

    // The same text with consistent facts is taken.
    EXPECT_EQ(decisionNames(*owner.stream(2, {" a", " cat"})), (Names{"model.topUpPrefixAdmitted", "display.fitted"}));
    EXPECT_EQ(owner.active().chunk1.text, " a cat");
}

TEST_F(TopUpStreamingTest, ARejectedTopUpPrefixIsRecordedButNotShown) {
    EXPECT_EQ(decisionNames(*owner.stream(2, {" a", "\n"})).front(), "model.topUpPrefixHeld");
    EXPECT_FALSE(owner.active().chunk1.text);
    EXPECT_EQ(topUp().provenPrefix->rawText, " a\n");
    EXPECT_FALSE(topUp().provenPrefix->admittedText);
    EXPECT_EQ(owner.shownText(), " big world");
}

TEST_F(TopUpStreamingTest, ACompletedAnswerThatContradictsTheStreamedTextWithdrawsItAndAsksAgain) {
    owner.stream(2, {" the"});
    ASSERT_EQ(owner.active().chunk1.text, " the");
    const AutocompleteSessionUpdate& update = owner.complete(2, {" a", " cat"});
    EXPECT_EQ(decisionNames(update).front(), "model.topUpDropped");
    EXPECT_EQ(std::count(update.decisions.begin(), update.decisions.end(), AutocompleteSessionDecision("model.topUpRequested")), 0);
    EXPECT_FALSE(owner.active().chunk1.text);
    EXPECT_FALSE(owner.active().chunk0TerminalBoundaryProvenByTopUp);
    ASSERT_TRUE(update.modelRequest);
    EXPECT_EQ(update.modelRequest->id, 3u);
    EXPECT_EQ(update.modelRequest->prompt, "Notes:\nHello big world is");
    EXPECT_TRUE(owner.session.shouldObserveModelProgress(3));
}

TEST_F(TopUpStreamingTest, AContradictedTopUpKeepsAChunk1ThatWasNoLongerTheStreamedText) {
    owner.stream(2, {" the"});
    // Something other than the stream rewrote chunk 1 since.
    owner.active().chunk1.text = " then";
    const AutocompleteSessionUpdate& update = owner.complete(2, {" a", " cat"});
    EXPECT_EQ(decisionNames(update).front(), "model.topUpDropped");
    EXPECT_FALSE(update.modelRequest);
    EXPECT_EQ(owner.active().chunk1.text, " then");
    EXPECT_TRUE(owner.active().chunk1.modelState.is<Session::Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>());
}

TEST_F(TopUpStreamingTest, ATopUpPromotedIntoChunk0FollowsWhatTheUserTookByTab) {
    owner.stream(2, {" Hello", " there"});
    ASSERT_EQ(owner.active().chunk1.text, " Hello there");
    // Tab takes all of chunk 0 and the first word of the top-up, which then feeds chunk 0.
    ASSERT_TRUE(sessionrules::advance(owner.active(), " big world is Hello"));
    ASSERT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::InFlightTopUp>());
    ASSERT_EQ(owner.active().chunk0.text, " there");
    EXPECT_TRUE(owner.session.shouldObserveModelProgress(2));

    EXPECT_EQ(decisionNames(*owner.stream(2, {" Hello", " there", " you"})),
              (Names{"model.topUpPrefixAdmitted", "display.fitted"}));
    EXPECT_EQ(owner.active().chunk0.text, " there you");
    EXPECT_EQ(owner.active().chunk0.factsSource, Session::ModelChunkFactsSource::inheritedFromTypedAheadChunk);
    EXPECT_EQ(std::get<Session::Chunk0ModelState::InFlightTopUp>(owner.active().chunk0.modelState.value).topUp.provenPrefix->admittedText,
              " there you");

    const AutocompleteSessionUpdate& completed = owner.complete(2, {" Hello", " there", " you", " all"});
    EXPECT_EQ(decisionNames(completed).front(), "candidate.qualityAccepted");
    EXPECT_EQ(owner.active().chunk0.text, " there you all");
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::Completed>());
}

TEST_F(TopUpStreamingTest, APromotedTopUpWhoseAnswerNoLongerContinuesTheShownTextIsDropped) {
    owner.stream(2, {" Hello", " there"});
    ASSERT_TRUE(sessionrules::advance(owner.active(), " big world is Hello"));
    owner.active().chunk0.text = " thorn";
    const AutocompleteSessionUpdate& completed = owner.complete(2, {" Hello", " there", " you"});
    EXPECT_EQ(decisionNames(completed).front(), "model.topUpDropped");
    EXPECT_EQ(owner.active().chunk0.text, " thorn");
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>());
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(2));
}

TEST_F(TopUpStreamingTest, AnAnswerArrivingAfterChunk0WasTakenBecomesChunk0) {
    ASSERT_TRUE(sessionrules::advance(owner.active(), " big world is"));
    ASSERT_EQ(owner.active().chunk0.text, "");
    const AutocompleteSessionUpdate& completed = owner.complete(2, {" a", " cat"});
    EXPECT_EQ(decisionNames(completed).front(), "candidate.qualityAccepted");
    EXPECT_EQ(owner.active().chunk0.text, " a cat");
    EXPECT_FALSE(owner.active().chunk1.text);
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::Completed>());
    EXPECT_TRUE(owner.active().chunk1.modelState.is<Session::Chunk1ModelState::Absent>());
}

TEST_F(TopUpStreamingTest, TheGapHeldOpenForTheTopUpIsBridgedOnceByItsAnswer) {
    owner.active().preserveTabCaptureUntilTopUpDisplay = true;
    const AutocompleteSessionUpdate& completed = owner.complete(2, {" a", " cat"});
    ASSERT_TRUE(completed.display.is<AutocompleteDisplayUpdate::Show>());
    EXPECT_TRUE(completed.tabCapture.is<AutocompleteTabCaptureUpdate::SwallowUntilNextState>());
    EXPECT_FALSE(owner.active().preserveTabCaptureUntilTopUpDisplay);
}

}  // namespace
}  // namespace corvaline
