#include <gtest/gtest.h>

#include <functional>

#include "Tests/AutoComplete/Session/ModelRunScript.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using Termination = InferenceGenerationTermination;
using testing::completedChunk;
using testing::decisionNames;
using testing::ModelRunOwner;
using testing::Names;
using testing::provenPrefix;
using Units = std::vector<std::string>;

// The session in each state that may own model work, built through the model's own output.
struct Situation {
    const char* name;
    std::function<void(ModelRunOwner&)> build;
};

void waiting(ModelRunOwner& owner) { owner.beginTyping("Hello", 1, 7); }
void activeInitial(ModelRunOwner& owner) {
    waiting(owner);
    owner.stream(1, {" big", " world"});
}
// The completed first chunk asked for top-up request 2, which holds chunk 1.
void activeTopUp(ModelRunOwner& owner) {
    activeInitial(owner);
    owner.complete(1, {" big", " world", " is"}, Termination::visibleTokenBudget);
    owner.stream(2, {" a"});
}
// All of chunk 0 and part of the top-up's text were taken: the top-up feeds chunk 0.
void promotedTopUp(ModelRunOwner& owner) {
    activeTopUp(owner);
    owner.stream(2, {" a", " cat"});
    sessionrules::advance(owner.active(), " big world is a");
}
void hidden(ModelRunOwner& owner) {
    waiting(owner);
    std::get<Session::WaitingInitial>(owner.session.state.value).placement.reset();
    owner.complete(1, {" big", " world"});
}
void idle(ModelRunOwner&) {}

TEST(AutocompleteModelOwnershipTest, ProgressIsObservedOnlyForTheRequestTheStateOwns) {
    struct Case {
        Situation situation;
        std::vector<uint64_t> observed;
    };
    const Case cases[] = {
        {{"waiting", waiting}, {1}},
        {{"active initial", activeInitial}, {1}},
        {{"top-up in chunk 1", activeTopUp}, {2}},
        {{"top-up in chunk 0", promotedTopUp}, {2}},
        {{"hidden", hidden}, {}},
        {{"idle", idle}, {}},
    };
    for (const Case& testCase : cases) {
        ModelRunOwner owner;
        testCase.situation.build(owner);
        for (uint64_t id : {1, 2, 3}) {
            const bool expected = std::find(testCase.observed.begin(), testCase.observed.end(), id) != testCase.observed.end();
            EXPECT_EQ(owner.session.shouldObserveModelProgress(id), expected) << testCase.situation.name << " " << id;
        }
    }
}

TEST(AutocompleteModelOwnershipTest, OutputOfARequestTheSessionDoesNotOwnChangesNothing) {
    const Situation situations[] = {{"waiting", waiting}, {"active initial", activeInitial}, {"top-up in chunk 1", activeTopUp}, {"top-up in chunk 0", promotedTopUp}, {"hidden", hidden}, {"idle", idle}};
    for (const Situation& situation : situations) {
        for (uint64_t stale : {uint64_t{99}, uint64_t{0}}) {
            ModelRunOwner owner;
            situation.build(owner);
            const Session before = owner.session;
            EXPECT_EQ(owner.session.receive(provenPrefix(stale, {" big", " world", " is", " it"})),
                      AutocompleteSessionUpdate::unchanged())
                << situation.name;
            EXPECT_EQ(owner.session.receive(completedChunk(stale, {" big", " world", " is", " it"})),
                      AutocompleteSessionUpdate::unchanged())
                << situation.name;
            EXPECT_EQ(owner.session.fail(AutocompleteModelRequest{.id = stale}), AutocompleteSessionUpdate::unchanged())
                << situation.name;
            EXPECT_EQ(owner.session, before) << situation.name;
        }
    }
    // The hidden candidate's own request is over too.
    ModelRunOwner owner;
    hidden(owner);
    const Session before = owner.session;
    EXPECT_EQ(owner.session.receive(completedChunk(1, {" big"})), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(owner.session, before);
}

TEST(AutocompleteModelOwnershipTest, ARequestBuiltAgainstOtherSurroundingsEndsTheWorkWithAHardClear) {
    struct Case {
        const char* name;
        std::function<void(ModelRunOwner&)> build;
        std::function<void(ModelRunOwner&)> disagree;
        std::function<AutocompleteSessionUpdate(ModelRunOwner&)> deliver;
    };
    const auto waitingRequest = [](ModelRunOwner& owner) {
        std::get<Session::WaitingInitial>(owner.session.state.value).request.surroundingContextObservationRevision = 8;
    };
    const auto activeRevision = [](ModelRunOwner& owner) { owner.active().surroundingContextObservationRevision = 8; };
    const auto prefix = [](uint64_t id) {
        return [id](ModelRunOwner& owner) { return owner.session.receive(provenPrefix(id, {" big", " world", " is", " it"})); };
    };
    const auto chunk = [](uint64_t id) {
        return [id](ModelRunOwner& owner) { return owner.session.receive(completedChunk(id, {" big", " world", " is", " it"})); };
    };
    const Case cases[] = {
        {"waiting prefix", waiting, waitingRequest, prefix(1)},
        {"waiting answer", waiting, waitingRequest, chunk(1)},
        {"active initial prefix", activeInitial, activeRevision, prefix(1)},
        {"active initial answer", activeInitial, activeRevision, chunk(1)},
        {"top-up prefix", activeTopUp, activeRevision, prefix(2)},
        {"top-up answer", activeTopUp, activeRevision, chunk(2)},
    };
    for (const Case& testCase : cases) {
        ModelRunOwner owner;
        testCase.build(owner);
        testCase.disagree(owner);
        EXPECT_EQ(testCase.deliver(owner), AutocompleteSessionUpdate::clearHard()) << testCase.name;
        EXPECT_TRUE(owner.session.state.is<Session::State::Idle>()) << testCase.name;
    }
}

TEST(AutocompleteModelFailureTest, AFailedWaitingRequestLeavesTheSessionIdle) {
    ModelRunOwner owner;
    waiting(owner);
    EXPECT_EQ(owner.fail(1), AutocompleteSessionUpdate::clear());
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());
    EXPECT_EQ(owner.fail(1), AutocompleteSessionUpdate::unchanged());
}

TEST(AutocompleteModelFailureTest, AFailedInitialRequestKeepsItsStreamedTextAndIsNotRetried) {
    ModelRunOwner owner;
    activeInitial(owner);
    const AutocompleteSessionUpdate& update = owner.fail(1);
    EXPECT_EQ(decisionNames(update), (Names{"model.initialCompletionHeld", "display.fitted"}));
    EXPECT_FALSE(update.modelRequest);
    EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    EXPECT_EQ(owner.active().chunk0.text, " big world");
    EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>());
    EXPECT_EQ(owner.shownText(), " big");
    EXPECT_FALSE(owner.session.shouldObserveModelProgress(1));
    EXPECT_EQ(owner.fail(1), AutocompleteSessionUpdate::unchanged());
}

TEST(AutocompleteModelFailureTest, AFailedTopUpIsReleasedKeepingWhatItProved) {
    {
        ModelRunOwner owner;
        activeInitial(owner);
        owner.complete(1, {" big", " world", " is"}, Termination::visibleTokenBudget);
        const AutocompleteSessionUpdate& update = owner.fail(2);
        EXPECT_FALSE(update.modelRequest);
        EXPECT_FALSE(owner.active().chunk1.text);
        EXPECT_TRUE(owner.active().chunk1.modelState.is<Session::Chunk1ModelState::Absent>());
        EXPECT_EQ(owner.shownText(), " big world");
    }
    {
        ModelRunOwner owner;
        activeTopUp(owner);
        const AutocompleteSessionUpdate& update = owner.fail(2);
        EXPECT_FALSE(update.modelRequest);
        EXPECT_EQ(owner.active().chunk1.text, " a");
        EXPECT_TRUE(owner.active().chunk1.modelState.is<Session::Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>());
        EXPECT_FALSE(owner.session.shouldObserveModelProgress(2));
        EXPECT_EQ(owner.fail(2), AutocompleteSessionUpdate::unchanged());
    }
    {
        ModelRunOwner owner;
        promotedTopUp(owner);
        owner.fail(2);
        EXPECT_EQ(owner.active().chunk0.text, " cat");
        EXPECT_TRUE(owner.active().chunk0.modelState.is<Session::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>());
    }
}

TEST(AutocompleteModelFailureTest, AFailedTopUpBridgesATabCaptureHeldOpenForItOnce) {
    for (const bool heldOpen : {false, true}) {
        ModelRunOwner owner;
        activeInitial(owner);
        owner.complete(1, {" big", " world", " is"}, Termination::visibleTokenBudget);
        owner.active().preserveTabCaptureUntilTopUpDisplay = heldOpen;
        const AutocompleteSessionUpdate& update = owner.fail(2);
        ASSERT_TRUE(update.display.is<AutocompleteDisplayUpdate::Show>());
        EXPECT_EQ(update.tabCapture.is<AutocompleteTabCaptureUpdate::SwallowUntilNextState>(), heldOpen);
        EXPECT_EQ(update.tabCapture.is<AutocompleteTabCaptureUpdate::Unavailable>(), !heldOpen);
        EXPECT_FALSE(owner.active().preserveTabCaptureUntilTopUpDisplay);
    }
}

AutocompleteSuggestionFitOutcome fittedTo(const std::string& text, Units units) {
    return AutocompleteSuggestionFitOutcome::fitted({.suggestionText = text, .acceptanceUnits = std::move(units)});
}

TEST(AutocompleteVisibleSuggestionTest, ARefitPreservesTheVisibleTextOnlyWhenItRepeatsItsUnitsInOrder) {
    struct Case {
        AutocompleteSuggestionFitOutcome outcome;
        AutocompleteVisibleSuggestionKey previous;
        bool preserved;
    };
    const Case cases[] = {
        {fittedTo(" big world", {" big", " world"}), {" big", {" big"}}, true},
        {fittedTo(" big", {" big"}), {" big", {" big"}}, true},
        {fittedTo(" big", {" big"}), {"", {}}, true},
        // The same text cut differently, a unit fewer, other text.
        {fittedTo("ab", {"a", "b"}), {"ab", {"ab"}}, false},
        {fittedTo(" big world", {" big world"}), {" big world", {" big", " world"}}, false},
        {fittedTo(" bag", {" bag"}), {" big", {" big"}}, false},
        {AutocompleteSuggestionFitOutcome::unavailable(AutocompleteSuggestionFitUnavailableReason::noInlineWidth),
         {"", {}},
         false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(sessionrules::fittedOutcomePreservesVisiblePrefix(testCase.outcome, testCase.previous), testCase.preserved)
            << testCase.previous.text;
    }
}

TEST(AutocompleteVisibleSuggestionTest, TheDisplayIdentifierRotatesOnlyWhenTheVisibleKeyChanges) {
    ModelRunOwner owner;
    activeInitial(owner);
    Session::ActiveSuggestion active = owner.active();
    const uint64_t shownID = active.displayID;
    const uint64_t next = owner.session.nextDisplayID;
    const AutocompleteVisibleSuggestionKey shown{" big", {" big"}};

    EXPECT_EQ(owner.session.rotateDisplayIdentityIfVisibleSuggestionChanged(shown, active).fittedSuggestion()->suggestionText, " big");
    EXPECT_EQ(active.displayID, shownID);
    owner.session.rotateDisplayIdentityIfVisibleSuggestionChanged(std::nullopt, active);
    EXPECT_EQ(active.displayID, next);
    owner.session.rotateDisplayIdentityIfVisibleSuggestionChanged(AutocompleteVisibleSuggestionKey{" bag", {" bag"}}, active);
    EXPECT_EQ(active.displayID, next + 1);

    // Nothing fits before or after: the identity stays.
    active.chunk0.text.clear();
    owner.session.rotateDisplayIdentityIfVisibleSuggestionChanged(std::nullopt, active);
    EXPECT_EQ(active.displayID, next + 1);
    EXPECT_EQ(owner.session.nextDisplayID, next + 2);
}

}  // namespace
}  // namespace corvaline
