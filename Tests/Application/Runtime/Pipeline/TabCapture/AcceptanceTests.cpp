// The main-thread side of one Tab acceptance: publishing, display claims and commits, taking,
// posting and finishing a captured Tab, and the acceptance epoch with its invalidation tokens.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Kind = RecordedDelivery::Kind;
using Outcome = SuggestionPhysicalDisplayMutationOutcome;
using Commit = SuggestionPhysicalDisplayCommitOutcome;

auto targetIs(int32_t processIdentifier) {
    return [processIdentifier] { return std::optional<int32_t>(processIdentifier); };
}

// Counts how often a token fired its observers.
struct CountedToken {
    std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation> token =
        std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    std::shared_ptr<std::atomic<int>> fired = std::make_shared<std::atomic<int>>(0);
    CountedToken() {
        token->observe([fired = fired] { ++*fired; });
    }
};

// Ghost text accepting `capture` is drawn and a plain Tab captured it.
struct CapturedTabHarness : GateHarness {
    SuggestionAcceptanceCaptureContract drawn = acceptanceCapture(" world", SuggestionAcceptanceDispatchReadiness::ready, 1);
    KeystrokeEvent tab;

    CapturedTabHarness() {
        drawSuggestion(drawn);
        tab = tap.tab();
        EXPECT_EQ(tap.press(tab), KeystrokeEventDisposition::consumeAndEmit);
        tap.release(tabKeyCode);
    }
};

TEST(TabCaptureGateAcceptance, APostedAcceptanceShowsTheCaptureDeferredWhileItWasInFlight) {
    CapturedTabHarness harness;
    auto& gate = *harness.gate;
    const uint64_t epoch = harness.acceptanceEpoch();
    EXPECT_EQ(gate.capturedTabRoute(harness.tab),
              (RuntimeCapturedTabRoute{.publisherID = "P", .targetProcessIdentifier = GateHarness::processIdentifier}));
    EXPECT_EQ(gate.capturedTabTargetProcessIdentifier(harness.tab), GateHarness::processIdentifier);

    EXPECT_FALSE(gate.takeCapturedTabAcceptance(harness.tab, "Q")) << "only the active publisher takes it";
    auto taken = gate.takeCapturedTabAcceptance(harness.tab, GateHarness::publisher);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (RuntimeCapturedTabAcceptance{.acceptanceEpoch = epoch, .acceptanceToken = harness.drawn.token}));
    EXPECT_FALSE(gate.takeCapturedTabAcceptance(harness.tab, GateHarness::publisher)) << "taken once";
    EXPECT_FALSE(gate.capturedTabRoute(harness.tab));
    CountedToken currentness;
    auto registration = gate.registerAcceptanceEpochCurrentnessInvalidation(epoch, currentness.token);
    ASSERT_TRUE(registration);

    // The session's next capture waits, and so does any change of the drawn text.
    const auto next = acceptanceCapture(" there", SuggestionAcceptanceDispatchReadiness::ready, 2);
    gate.setVisibleAcceptanceAvailable(next, std::nullopt);
    EXPECT_FALSE(gate.hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_TRUE(gate.requiresPhysicalDisplayDeferral());
    EXPECT_TRUE(gate.hasExactPhysicalAcceptanceOwner(harness.drawn.token));
    EXPECT_EQ(gate.acceptanceProtectedTargetProcessIdentifier(), GateHarness::processIdentifier);
    bool mutated = false;
    EXPECT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), next, GateHarness::publisher,
                                               std::nullopt, [&] { mutated = true; return Outcome::visible; }),
              Commit::rejectedClaim());
    EXPECT_FALSE(mutated);

    int posts = 0;
    auto post = [&] { ++posts; return true; };
    EXPECT_FALSE(gate.postIfAcceptanceEpochCurrent(epoch, GateHarness::processIdentifier,
                                                   targetIs(GateHarness::processIdentifier + 1), post));
    EXPECT_FALSE(gate.postIfAcceptanceEpochCurrent(epoch + 1, GateHarness::processIdentifier,
                                                   targetIs(GateHarness::processIdentifier), post));
    EXPECT_EQ(posts, 0) << "a refused post never runs";
    bool nestedRefused = false;
    EXPECT_TRUE(gate.postIfAcceptanceEpochCurrent(epoch, GateHarness::processIdentifier,
                                                  targetIs(GateHarness::processIdentifier), [&] {
                                                      nestedRefused = !gate.postIfAcceptanceEpochCurrent(epoch, GateHarness::processIdentifier,
                                                                                                         targetIs(GateHarness::processIdentifier), post);
                                                      return post();
                                                  }));
    EXPECT_TRUE(nestedRefused) << "a second post waits for the first";
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(gate.requiresPhysicalDisplayDeferral());

    const auto other = acceptanceCapture(" other", SuggestionAcceptanceDispatchReadiness::ready, 9).token;
    EXPECT_FALSE(gate.finishCapturedTabAcceptance(epoch, other, GateHarness::publisher, std::nullopt));
    EXPECT_FALSE(gate.finishCapturedTabAcceptance(epoch, harness.drawn.token, "Q", std::nullopt));
    EXPECT_TRUE(gate.finishCapturedTabAcceptance(epoch, harness.drawn.token, GateHarness::publisher, std::nullopt));
    EXPECT_FALSE(gate.finishCapturedTabAcceptance(epoch, harness.drawn.token, GateHarness::publisher, std::nullopt));
    gate.releaseAcceptanceEpochCurrentnessRegistration(*registration);
    EXPECT_EQ(*currentness.fired, 0) << "capturing, taking, posting and finishing keep the epoch";
    EXPECT_EQ(harness.acceptanceEpoch(), epoch);

    EXPECT_TRUE(gate.hasVisibleAcceptance(GateHarness::processIdentifier));
    const auto secondTab = harness.tap.tab();
    EXPECT_EQ(harness.tap.type(secondTab), KeystrokeEventDisposition::consumeAndEmit);
    EXPECT_TRUE(gate.hasExactPhysicalAcceptanceOwner(next.token));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "neither Tab reached the app";
}

TEST(TabCaptureGateAcceptance, AnUnpostedAcceptanceLeavesTheRetainedTokenAwaitingItsProof) {
    CapturedTabHarness harness;
    auto& gate = *harness.gate;
    auto taken = gate.takeCapturedTabAcceptance(harness.tab, GateHarness::publisher);
    ASSERT_TRUE(taken);
    gate.setVisibleAcceptanceAvailable(acceptanceCapture(" deferred", SuggestionAcceptanceDispatchReadiness::ready, 2),
                                       std::nullopt);
    const auto retained = acceptanceCapture(" retained", SuggestionAcceptanceDispatchReadiness::ready, 3);
    EXPECT_TRUE(gate.finishCapturedTabAcceptance(taken->acceptanceEpoch, taken->acceptanceToken, GateHarness::publisher,
                                                 retained.token));
    // Visible, but a Tab now waits for the proof instead of being captured.
    EXPECT_TRUE(gate.hasVisibleAcceptance(GateHarness::processIdentifier));
    const auto tab = harness.tap.tab();
    EXPECT_EQ(harness.tap.press(tab), KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_FALSE(gate.hasCapturedTab(tab));
    EXPECT_TRUE(gate.hasBufferedPlainTabRepeat());
    EXPECT_FALSE(gate.peekReadyBufferedPlainTabRepeat());

    EXPECT_FALSE(gate.settleExactPhysicalAcceptance(
        acceptanceCapture(" retained", SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof, 3), std::nullopt))
        << "only a ready capture settles";
    EXPECT_FALSE(gate.settleExactPhysicalAcceptance(
        acceptanceCapture(" deferred", SuggestionAcceptanceDispatchReadiness::ready, 2), std::nullopt))
        << "the deferred capture was dropped";
    EXPECT_TRUE(gate.settleExactPhysicalAcceptance(retained, std::nullopt));
    auto ready = gate.peekReadyBufferedPlainTabRepeat();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->gestureID, harness.tap.lastKeyDownGesture());
    EXPECT_EQ(ready->acceptanceToken(), retained.token);
    harness.tap.release(tabKeyCode);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);
}

TEST(TabCaptureGateAcceptance, AKeyTypedDuringTheAcceptanceReachesTheAppAfterTheAcceptedText) {
    CapturedTabHarness harness;
    auto& gate = *harness.gate;
    auto taken = gate.takeCapturedTabAcceptance(harness.tab, GateHarness::publisher);
    ASSERT_TRUE(taken);
    EXPECT_EQ(harness.tap.press(harness.tap.character('x')), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "held until the accepted text is typed";

    ASSERT_TRUE(gate.postIfAcceptanceEpochCurrent(taken->acceptanceEpoch, GateHarness::processIdentifier,
                                                  targetIs(GateHarness::processIdentifier), [] { return true; }));
    harness.executor.runUntilIdle();
    // 'x' now passes the acceptance, which is forgotten; the ghost text must go first.
    EXPECT_FALSE(gate.finishCapturedTabAcceptance(taken->acceptanceEpoch, taken->acceptanceToken,
                                                  GateHarness::publisher, std::nullopt));
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].request,
              RuntimeOrderedInputBarrierResolutionRequest::physicalSuggestionClear(GateHarness::publisher));
    EXPECT_EQ(harness.delivery.count(), 0u);
    EXPECT_EQ(harness.clearDrawnSuggestion(), Commit::committed(Outcome::empty));
    gate.resumeOrderedInput(barriers[0].identifier);
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ::testing::ElementsAre("x"));
    EXPECT_THAT(deliveries[0].emitted, ::testing::ElementsAre("x"));
}

TEST(TabCaptureGateAcceptance, DisplayClaimsAndCommits) {
    const auto capture = acceptanceCapture(" world");
    struct Case {
        const char* name;
        // Runs before the commit, after the claim was taken.
        std::function<void(GateHarness&)> meanwhile;
        std::optional<SuggestionAcceptanceCaptureContract> nextVisibleCapture;
        std::string publisher;
        Outcome mutation;
        Commit expected;
        bool mutationRuns;
        bool acceptanceVisible;
    };
    const std::vector<Case> cases{
        {"a claim taken before the epoch moved is rejected",
         [](GateHarness& harness) { harness.tap.type(harness.tap.tab()); }, capture, "P", Outcome::visible,
         Commit::rejectedClaim(), false, false},
        {"another publisher never shows", nullptr, capture, "Q", Outcome::visible, Commit::rejectedClaim(), false, false},
        {"another publisher may clear", nullptr, std::nullopt, "Q", Outcome::empty, Commit::committed(Outcome::empty),
         true, false},
        {"visible without a capture is cancelled", nullptr, std::nullopt, "P", Outcome::visible,
         Commit::committed(Outcome::cancelled), true, false},
        {"visible with a capture publishes it", nullptr, capture, "P", Outcome::visible,
         Commit::committed(Outcome::visible), true, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GateHarness harness;
        const auto claim = harness.gate->capturePhysicalDisplayClaim();
        if (testCase.meanwhile) testCase.meanwhile(harness);
        bool ran = false;
        EXPECT_EQ(harness.gate->commitPhysicalDisplayChange(claim, testCase.nextVisibleCapture, testCase.publisher,
                                                            std::nullopt, [&] { ran = true; return testCase.mutation; }),
                  testCase.expected);
        EXPECT_EQ(ran, testCase.mutationRuns);
        EXPECT_EQ(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier), testCase.acceptanceVisible);
    }
}

// What an executor asks before it reads for a draw: refused exactly while the commit would be
// refused whatever it brings, for the active publisher with a typed key in flight.
TEST(TabCaptureGateAcceptance, TheRefusalAskedBeforeADrawAgreesWithTheCommit) {
    GateHarness harness;
    auto& gate = *harness.gate;
    harness.drawSuggestion(acceptanceCapture(" world"));
    EXPECT_FALSE(gate.refusesEveryPhysicalDisplayChange(GateHarness::publisher));

    const auto space = harness.tap.character(' ');
    ASSERT_EQ(harness.tap.type(space), KeystrokeEventDisposition::passThroughAndEmit);
    EXPECT_TRUE(gate.refusesEveryPhysicalDisplayChange(GateHarness::publisher));
    EXPECT_FALSE(gate.refusesEveryPhysicalDisplayChange("Q")) << "another publisher's clear still runs";
    for (const auto& next : {std::optional(acceptanceCapture("world")), std::optional<SuggestionAcceptanceCaptureContract>()}) {
        bool ran = false;
        EXPECT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), next, GateHarness::publisher,
                                                   std::nullopt, [&] { ran = true; return Outcome::visible; }),
                  Commit::rejectedClaim());
        EXPECT_FALSE(ran);
    }

    ASSERT_TRUE(gate.finishOrderedTextMutation(space));
    EXPECT_FALSE(gate.refusesEveryPhysicalDisplayChange(GateHarness::publisher));
    EXPECT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), acceptanceCapture("world"),
                                               GateHarness::publisher, std::nullopt, [] { return Outcome::visible; }),
              Commit::committed(Outcome::visible));
}

TEST(TabCaptureGateAcceptance, AnotherPublishersClearRemovesOnlyItsOwnGhostText) {
    GateHarness harness;
    auto& gate = *harness.gate;
    gate.activatePublisher("Q");
    EXPECT_FALSE(gate.updateTarget(GateHarness::processIdentifier, GateHarness::publisher));
    ASSERT_TRUE(gate.updateTarget(GateHarness::processIdentifier, "Q"));
    ASSERT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), acceptanceCapture(" q"), "Q",
                                               std::nullopt, [] { return Outcome::visible; }),
              Commit::committed(Outcome::visible));
    gate.activatePublisher(GateHarness::publisher);
    // Q's ghost text is still drawn: the gate keeps protecting its process.
    EXPECT_EQ(gate.acceptanceProtectedTargetProcessIdentifier(), GateHarness::processIdentifier);
    bool ran = false;
    EXPECT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), std::nullopt, "R", std::nullopt,
                                               [&] { ran = true; return Outcome::empty; }),
              Commit::committed(Outcome::empty));
    EXPECT_TRUE(ran);
    EXPECT_EQ(gate.acceptanceProtectedTargetProcessIdentifier(), GateHarness::processIdentifier)
        << "R's clear does not remove Q's ghost text";
    EXPECT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), std::nullopt, "Q", std::nullopt,
                                               [] { return Outcome::empty; }),
              Commit::committed(Outcome::empty));
    EXPECT_EQ(gate.acceptanceProtectedTargetProcessIdentifier(), std::nullopt);
}

TEST(TabCaptureGateAcceptance, HeldInputThatMustPassADrawnSuggestionRequiresAClearFirst) {
    GateHarness harness;
    auto& gate = *harness.gate;
    harness.drawSuggestion(acceptanceCapture(" world"));
    harness.tap.press(harness.tap.tab());
    harness.tap.press(harness.tap.character('x'));
    // The acceptance is withdrawn: 'x' must now be replayed past the drawn ghost text.
    gate.setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    harness.executor.runUntilIdle();
    ASSERT_EQ(harness.barrierRequests().size(), 1u);
    EXPECT_EQ(harness.barrierRequests()[0].request,
              RuntimeOrderedInputBarrierResolutionRequest::physicalSuggestionClear(GateHarness::publisher));

    EXPECT_EQ(gate.commitPhysicalDisplayChange(gate.capturePhysicalDisplayClaim(), acceptanceCapture(" next"),
                                               GateHarness::publisher, std::nullopt, [] { return Outcome::visible; }),
              Commit::requiresClearBeforeInputReplay());
    EXPECT_EQ(harness.clearDrawnSuggestion(), Commit::committed(Outcome::empty));
    gate.resumeOrderedInput(harness.barrierRequests()[0].identifier);
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ::testing::ElementsAre("x"));
}

TEST(TabCaptureGateAcceptance, EveryEpochMoveFiresEachRegisteredTokenOnce) {
    GateHarness harness;
    auto& gate = *harness.gate;
    gate.setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const uint64_t first = harness.acceptanceEpoch();
    CountedToken a, b, released;
    ASSERT_TRUE(gate.registerAcceptanceEpochCurrentnessInvalidation(first, a.token));
    ASSERT_TRUE(gate.registerAcceptanceEpochCurrentnessInvalidation(first, b.token));
    auto registration = gate.registerAcceptanceEpochCurrentnessInvalidation(first, released.token);
    ASSERT_TRUE(registration);
    gate.releaseAcceptanceEpochCurrentnessRegistration(*registration);

    // The same target keeps everything.
    EXPECT_TRUE(gate.updateTarget(GateHarness::processIdentifier, GateHarness::publisher));
    EXPECT_TRUE(gate.isAcceptanceEpochCurrent(first));
    EXPECT_TRUE(gate.hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_EQ(*a.fired, 0);

    // Another target moves the epoch and drops the capture.
    EXPECT_TRUE(gate.updateTarget(GateHarness::processIdentifier + 1, GateHarness::publisher));
    EXPECT_FALSE(gate.isAcceptanceEpochCurrent(first));
    EXPECT_FALSE(gate.hasVisibleAcceptance(GateHarness::processIdentifier + 1));
    EXPECT_EQ(*a.fired, 1);
    EXPECT_EQ(*b.fired, 1);
    EXPECT_EQ(*released.fired, 0) << "a released registration is not fired";

    gate.clearVisibleAcceptance(std::nullopt, GateHarness::publisher);
    EXPECT_EQ(*a.fired, 1) << "fired once, then forgotten";

    CountedToken late;
    EXPECT_FALSE(gate.registerAcceptanceEpochCurrentnessInvalidation(first, late.token));
    EXPECT_EQ(*late.fired, 1) << "a registration for a moved epoch fires at once";
    EXPECT_TRUE(late.token->isInvalidated());
}

TEST(TabCaptureGateAcceptance, PublisherCheckedFormsRefuseAPublisherThatIsNotActive) {
    const auto next = acceptanceCapture(" next", SuggestionAcceptanceDispatchReadiness::ready, 2);
    {
        CapturedTabHarness harness;
        auto& gate = *harness.gate;
        const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> operations{
            {"publish",
             [&](const std::string& id) {
                 return gate.setVisibleAcceptanceAvailable(next, std::nullopt, id);
             }},
            {"withdraw",
             [&](const std::string& id) {
                 return gate.setVisibleAcceptanceAvailable(std::nullopt, std::nullopt, id);
             }},
            {"settle",
             [&](const std::string& id) {
                 return gate.settleExactPhysicalAcceptance(harness.drawn, std::nullopt, id);
             }},
            {"owner",
             [&](const std::string& id) {
                 return gate.hasExactPhysicalAcceptanceOwner(harness.drawn.token, id);
             }},
            {"swallow", [&](const std::string& id) { return gate.swallowPlainTabsUntilCaptureStateChanges(id); }},
            {"prepare", [&](const std::string& id) { return gate.prepareReplacementAndSwallowPlainTabs(id); }},
            {"revoke", [&](const std::string& id) { return gate.revokeVisibleAcceptanceAndSwallowPlainTabs(id); }},
        };
        const auto claim = gate.capturePhysicalDisplayClaim();
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(operation("Q"));
            EXPECT_EQ(gate.capturePhysicalDisplayClaim(), claim);
            EXPECT_TRUE(gate.hasCapturedTab(harness.tab));
            EXPECT_TRUE(gate.hasExactPhysicalAcceptanceOwner(harness.drawn.token));
        }
        gate.activatePublisher(std::nullopt);
        EXPECT_FALSE(gate.setVisibleAcceptanceAvailable(next, std::nullopt, GateHarness::publisher));
    }

    // The active publisher's calls act.
    GateHarness active;
    EXPECT_TRUE(active.gate->setVisibleAcceptanceAvailable(next, std::nullopt, GateHarness::publisher));
    EXPECT_TRUE(active.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
    const uint64_t epoch = active.acceptanceEpoch();
    EXPECT_TRUE(active.gate->revokeVisibleAcceptanceAndSwallowPlainTabs(GateHarness::publisher));
    EXPECT_NE(active.acceptanceEpoch(), epoch);
    EXPECT_FALSE(active.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
}

}  // namespace
}  // namespace corvaline::testing
