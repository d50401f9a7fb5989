// The rules the gate's parts keep on their own, whatever the gate asks of them.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using tabcapture::BufferedTabs;
using tabcapture::OrderedMutationIdentity;

KeystrokeEvent tabKey(double timestamp) {
    KeystrokeEvent event;
    event.timestamp = timestamp;
    event.targetProcessIdentifier = 7;
    event.keyCode = tabKeyCode;
    event.type = KeystrokeType::tab();
    return event;
}

RuntimeBufferedPlainTabRepeat repeatOf(uint64_t gesture, std::optional<SuggestionAcceptanceCaptureContract> bound) {
    RuntimeBufferedPlainTabRepeat repeat(tabKey(static_cast<double>(gesture)), KeyboardGestureID::withRawValue(gesture), 1);
    if (bound) repeat.target = RuntimeBufferedPlainTabTarget::exact(*bound);
    return repeat;
}

TEST(TabCaptureGateBufferedTabs, TwoRepeatsAtMostWaitingAndClaimedAndOnlyTheFirstIsEverReady) {
    const auto ready = acceptanceCapture(" world");
    const auto awaiting = acceptanceCapture(" world", SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof);
    BufferedTabs tabs;
    tabs.append(repeatOf(1, awaiting));
    EXPECT_TRUE(tabs.allowsRepeat()) << "room for one more";
    EXPECT_FALSE(tabs.claimReady()) << "bound to a capture still awaiting its proof";
    EXPECT_FALSE(tabs.allowsRepeat()) << "a claim with nothing ready forbids further repeats";

    tabs.bindFirst(ready);
    tabs.append(repeatOf(2, ready));
    EXPECT_FALSE(tabs.hasRepeatRoom());
    EXPECT_FALSE(tabs.allowsRepeat());
    const auto claimed = tabs.claimReady();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->gestureID, KeyboardGestureID::withRawValue(1));
    EXPECT_FALSE(tabs.hasRepeatRoom()) << "the claimed repeat still counts";
    EXPECT_FALSE(tabs.firstIsReady()) << "nothing is ready while a repeat is claimed";

    EXPECT_FALSE(tabs.finishClaimed(2)) << "a claim of another epoch is not finished";
    EXPECT_TRUE(tabs.hasClaimed());
    EXPECT_TRUE(tabs.finishClaimed(1));
    EXPECT_TRUE(tabs.hasRepeatRoom());
    EXPECT_TRUE(tabs.firstIsReady());

    tabs.allowRepeat();
    tabs.dropRepeats();
    EXPECT_FALSE(tabs.isPending());
    EXPECT_FALSE(tabs.allowsRepeat()) << "giving the repeats up forbids the next one";
}

TEST(TabCaptureGateBufferedTabs, ACaptureBindsOnlyAFirstRepeatThatWaitsForItsSuccessorOrItsToken) {
    const auto capture = acceptanceCapture(" world", SuggestionAcceptanceDispatchReadiness::ready, 1);
    const auto other = acceptanceCapture(" there", SuggestionAcceptanceDispatchReadiness::ready, 2);
    using FirstRepeat = BufferedTabs::FirstRepeat;
    const std::vector<std::pair<std::optional<SuggestionAcceptanceCaptureContract>, FirstRepeat>> cases{
        {std::nullopt, FirstRepeat::awaitsSuccessor},
        {capture, FirstRepeat::awaitsSameToken},
        {other, FirstRepeat::awaitsOtherToken},
    };
    EXPECT_EQ(BufferedTabs().firstRepeatAgainst(capture), FirstRepeat::none);
    for (const auto& [bound, expected] : cases) {
        BufferedTabs tabs;
        tabs.append(repeatOf(1, bound));
        tabs.append(repeatOf(2, std::nullopt));
        EXPECT_EQ(tabs.firstRepeatAgainst(capture), expected);
        tabs.bindFirst(capture);
        EXPECT_TRUE(tabs.firstIsReady());
        EXPECT_TRUE(tabs.accepts(capture.token));
    }
}

TEST(TabCaptureGateMutationIdentities, AKeyPreservesThePrefixOnlyInFlightAndAnInvalidatedOneIsSkippedOnce) {
    const auto first = OrderedMutationIdentity::of(tabKey(1));
    const auto second = OrderedMutationIdentity::of(tabKey(2));
    const auto captured = OrderedMutationIdentity::of(tabKey(3));
    tabcapture::MutationIdentities identities;
    identities.beginInFlight(first, true);
    identities.beginInFlight(second, false);
    EXPECT_FALSE(identities.everyInFlightPreservesPrefix());

    const auto finished = identities.finish(second);
    EXPECT_TRUE(finished.wasInFlight);
    EXPECT_FALSE(finished.wasPrefixPreserving);
    EXPECT_FALSE(finished.noneLeftInFlight);
    EXPECT_TRUE(identities.everyInFlightPreservesPrefix());

    identities.withdrawInFlight(first);
    EXPECT_FALSE(identities.hasInFlight());
    EXPECT_FALSE(identities.finish(first).wasPrefixPreserving) << "a key held again no longer preserves the prefix";

    identities.beginInFlight(first, true);
    identities.noteAwaitingProcessing(captured);
    identities.invalidateAll();
    EXPECT_FALSE(identities.hasInFlight());
    for (const auto& identity : {first, captured}) {
        EXPECT_FALSE(identities.shouldProcess(identity));
        EXPECT_TRUE(identities.shouldProcess(identity)) << "skipped once";
    }
}

TEST(TabCaptureGateCapturedTabs, OneTabWaitsAndItsAcceptanceEndsOnlyWithItsOwnToken) {
    const auto firstToken = acceptanceCapture(" world", SuggestionAcceptanceDispatchReadiness::ready, 1).token;
    const auto secondToken = acceptanceCapture(" there", SuggestionAcceptanceDispatchReadiness::ready, 2).token;
    auto capturedTab = [](uint64_t gesture, const SuggestionAcceptanceToken& token) {
        const KeystrokeEvent key = tabKey(static_cast<double>(gesture));
        return tabcapture::CapturedTab{.gestureID = KeyboardGestureID::withRawValue(gesture),
                                       .eventTargetProcessIdentifier = key.targetProcessIdentifier,
                                       .activeTargetProcessIdentifier = key.targetProcessIdentifier,
                                       .keyCode = key.keyCode,
                                       .timestamp = key.timestamp,
                                       .sourceTimestampUptimeNanoseconds = std::nullopt,
                                       .acceptanceEpoch = 1,
                                       .acceptanceToken = token};
    };
    tabcapture::CapturedTabs tabs;
    tabs.capture(capturedTab(1, firstToken));
    tabs.capture(capturedTab(2, secondToken));
    EXPECT_FALSE(tabs.find(tabKey(1))) << "capturing a Tab replaces the one waiting";
    ASSERT_TRUE(tabs.take(tabKey(2)));
    EXPECT_FALSE(tabs.hasWaiting());
    EXPECT_TRUE(tabs.hasUnposted());

    EXPECT_FALSE(tabs.finish(firstToken));
    tabs.forgetPosted();
    EXPECT_TRUE(tabs.hasAcceptance()) << "an acceptance that has not posted still holds input";
    EXPECT_EQ(tabs.notePosted(), KeyboardGestureID::withRawValue(2));
    EXPECT_FALSE(tabs.hasUnposted());
    tabs.forgetPosted();
    EXPECT_FALSE(tabs.isPending());
}

TEST(TabCaptureGateOrderedDelivery, OneRetryAtATimeBackingOffFromAHundredMillisecondsToTwoSeconds) {
    const std::vector<std::pair<int64_t, std::chrono::nanoseconds>> delays{
        {0, 100ms}, {1, 100ms}, {2, 200ms}, {3, 400ms}, {5, 1600ms}, {6, 2000ms}, {40, 2000ms}};
    for (const auto& [failures, delay] : delays) {
        EXPECT_EQ(tabcapture::orderedDeliveryRetryDelay(failures), delay) << failures;
    }

    tabcapture::OrderedDelivery delivery;
    EXPECT_EQ(delivery.noteFailureAndBlock(), 1);
    EXPECT_EQ(delivery.scheduleRetry(), 100ms);
    EXPECT_FALSE(delivery.scheduleRetry()) << "one is scheduled already";
    delivery.noteRetryDue();
    delivery.unblock();
    EXPECT_TRUE(delivery.isRecovering()) << "until a list is delivered";
    EXPECT_EQ(delivery.noteFailureAndBlock(), 2);
    EXPECT_EQ(delivery.scheduleRetry(), std::optional<std::chrono::nanoseconds>(200ms));
    delivery.noteListDelivered();
    EXPECT_FALSE(delivery.isRecovering());
    EXPECT_FALSE(delivery.isRecoveryBlocked());
}

TEST(TabCaptureGateHeldInputBounds, AStallIsTimedFromItsStartAndFailingOpenLastsUntilItsOwnReset) {
    tabcapture::HeldInputStallWatch watch;
    const uint64_t start = 1'000'000;
    EXPECT_EQ(watch.watch(start, 2s), std::optional<std::chrono::nanoseconds>(2s));
    EXPECT_FALSE(watch.watch(start + 1, 2s)) << "one watchdog at a time";
    watch.noteWatchdogRan();
    EXPECT_FALSE(watch.hasStalledFor(start + 1'000'000'000, 2s));
    EXPECT_EQ(watch.watch(start + 1'000'000'000, 2s), std::optional<std::chrono::nanoseconds>(1s));
    watch.noteWatchdogRan();
    EXPECT_TRUE(watch.hasStalledFor(start + 2'000'000'000, 2s));
    watch.noteProgress();
    EXPECT_FALSE(watch.hasStalledFor(start + 2'000'000'000, 2s)) << "progress starts the clock again";

    tabcapture::HeldInputFailOpen failOpen;
    failOpen.failOpen();
    failOpen.noteResolved(7);
    EXPECT_TRUE(failOpen.isFailedOpen()) << "no reset of its own was under way";
    failOpen.noteResetDispatched(7);
    failOpen.noteResetDispatched(8);
    failOpen.noteResolved(8);
    EXPECT_TRUE(failOpen.isFailedOpen());
    failOpen.noteResolved(7);
    EXPECT_FALSE(failOpen.isFailedOpen());
    failOpen.failOpen();
    failOpen.reopen();
    EXPECT_FALSE(failOpen.isFailedOpen());
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::testing
