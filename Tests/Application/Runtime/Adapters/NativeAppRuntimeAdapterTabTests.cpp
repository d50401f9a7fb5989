// Captured Tabs: the acceptance road, buffered repeats under both policies, and the checks that
// stop a post.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Adapters/NativeAppRuntimeAdapterTestSupport.h"

namespace corvaline::native_app_testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Source = AcceptedSuggestionSource;

class TabTest : public NativeAppRuntimeAdapterTest {
protected:
    explicit TabTest(Policy policy = Policy::immediateAndAfterRefresh) : NativeAppRuntimeAdapterTest(policy) {}

    // A plain Tab the gate captured for the visible suggestion.
    KeystrokeEvent capturedTab() {
        KeystrokeEvent tab = tap.tab();
        EXPECT_EQ(press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
        return tab;
    }
    // Another Tab pressed while the first one's text is being typed.
    void pressAgainWhileTyping() {
        output->whilePosting = [this] { secondTab = press(tap.tab()); };
    }
    std::vector<Source> sources() const {
        std::vector<Source> recorded;
        for (const auto& entry : recorder->recorded) recorded.push_back(entry.source);
        return recorded;
    }
    bool everyPostNamesTheTarget() const {
        for (const auto& post : output->posts) {
            if (post.destination != SuggestionKeyboardEventPostDestination::processIdentifier(process)) return false;
        }
        return true;
    }
    bool refreshedFor(const std::string& reason) const {
        return readsFor("surface:" + reason) + readsFor("contracts:" + reason) > 0;
    }

    std::optional<KeystrokeEventDisposition> secondTab;
};

class LiveSurfaceTabTest : public TabTest {
protected:
    LiveSurfaceTabTest() : TabTest(Policy::liveSurfaceAfterRefresh) {}
};

TEST_F(TabTest, ACapturedTabTypesTheNextWordRecordsItAndAcceptsATabPressedMeanwhileAfterwards) {
    showSuggestion();
    const KeystrokeEvent tab = capturedTab();
    pressAgainWhileTyping();
    handle(tab);

    EXPECT_EQ(secondTab, KeystrokeEventDisposition::consumeWithoutEmit) << "the second Tab waits in the gate";
    EXPECT_THAT(typed(), ElementsAre(" world", " again"));
    EXPECT_TRUE(everyPostNamesTheTarget());
    EXPECT_THAT(sources(), ElementsAre(Source::capturedTab, Source::bufferedRepeat));
    EXPECT_EQ(recorder->recorded[0].acceptedText, " world");
    EXPECT_EQ(recorder->recorded[0].appBundleId, std::optional<std::string>(kBundle));
    EXPECT_TRUE(refreshedFor("tabAccepted"));
}

TEST_F(TabTest, AnAutoRepeatedTabGivesTheCaptureBackWithoutTyping) {
    showSuggestion();
    KeystrokeEvent tab = capturedTab();
    tab.isAutorepeat = true;
    handle(tab);

    EXPECT_TRUE(output->posts.empty());
    EXPECT_TRUE(recorder->recorded.empty());
    EXPECT_TRUE(gate->hasVisibleAcceptance(process)) << "the token was retained";
}

TEST_F(TabTest, ATabWithoutACaptureResetsTheRuntime) {
    showSuggestion();
    handle(tap.tab());
    EXPECT_TRUE(pipeline->called(std::string("reset:") + pipeline_testing::kSurface + ":tabWithoutCapturedAcceptance"));
    EXPECT_TRUE(output->posts.empty());
}

TEST_F(TabTest, AMovedEpochAcceptsNothingAndRetainsNoToken) {
    showSuggestion();
    const KeystrokeEvent tab = capturedTab();
    gate->revokeVisibleAcceptanceAndSwallowPlainTabs();
    handle(tab);

    EXPECT_TRUE(output->posts.empty());
    EXPECT_TRUE(recorder->recorded.empty());
    EXPECT_FALSE(gate->hasVisibleAcceptance(process)) << "the gate no longer offers that acceptance";
}

TEST_F(TabTest, OnlyTheTargetOrTheLoginWindowInFrontWhileTheGateProtectsTheTargetLetsItPost) {
    const int32_t other = freshProcess();
    const int32_t loginWindow = freshProcess();
    desktop().launch(desktop::RunningApplication{.processIdentifier = other, .bundleIdentifier = std::string("com.example.Other")});
    desktop().launch(
        desktop::RunningApplication{.processIdentifier = loginWindow, .bundleIdentifier = std::string(" com.apple.loginwindow\n")});
    const struct {
        const char* what;
        std::optional<int32_t> front;
        bool posts;
    } rows[] = {
        {"the target in front", process, true},
        {"another application in front", other, false},
        {"the login window in front", loginWindow, true},
        {"nothing in front", std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        output->posts.clear();
        recorder->recorded.clear();
        draft = "Hello";
        desktop().activate(process);
        reset(std::nullopt);
        showSuggestion();
        const KeystrokeEvent tab = capturedTab();
        if (row.front) {
            desktop().activate(*row.front);
        } else {
            desktop().deactivate();
        }
        handle(tab);
        EXPECT_EQ(!output->posts.empty(), row.posts);
        EXPECT_EQ(!recorder->recorded.empty(), row.posts);
        EXPECT_TRUE(everyPostNamesTheTarget());
    }
}

TEST_F(TabTest, APostWithoutAttemptKeepsTheAcceptanceAndRefreshesInTypingFlow) {
    showSuggestion();
    output->rejectNextWithoutAttempt = true;
    handle(capturedTab());

    EXPECT_TRUE(output->posts.empty());
    EXPECT_TRUE(recorder->recorded.empty());
    EXPECT_TRUE(refreshedFor("tabAcceptanceRetainedAfterNoAttempt"));
    EXPECT_TRUE(gate->hasVisibleAcceptance(process)) << "the next Tab can accept again";
    handle(capturedTab());
    EXPECT_THAT(typed(), ElementsAre(" world"));
}

TEST_F(TabTest, ARepeatRejectedWithTheAcceptanceRetainedWaitsForANewerLiveProof) {
    showSuggestion();
    const KeystrokeEvent tab = capturedTab();
    output->whilePosting = [this] {
        secondTab = press(tap.tab());
        output->rejectNextWithoutAttempt = true;
    };
    // What the adapter holds when the refresh the rejection asked for reads the field.
    struct Seen {
        bool blocked = false;
        std::optional<uint64_t> retryAfter;
        uint64_t proofRevision = 0;
        std::optional<Surface> repeatSurface;
        size_t typed = 0;
    };
    std::optional<Seen> seen;
    onRead = [this, &seen](const std::string& read) {
        if (seen || read.find("tabAcceptanceRetainedAfterNoAttempt") == std::string::npos) return;
        const SuggestionAcceptanceToken token = *SuggestionAcceptanceToken::make(1, pipeline_testing::kSurface, 1, 1, " again");
        seen = Seen{.blocked = adapter->bufferedRepeatRequiresLiveRefresh(),
                    .retryAfter = adapter->bufferedRepeatRetryAfterRevision(),
                    .proofRevision = autocomplete->currentSurfaceProof()->revisionId,
                    .repeatSurface = adapter->bufferedRepeatAcceptanceSurface(process, token),
                    .typed = typed().size()};
    };
    handle(tab);

    ASSERT_TRUE(seen.has_value()) << "the rejection refreshes the field";
    EXPECT_TRUE(seen->blocked) << "the requeued repeat waits";
    ASSERT_TRUE(seen->retryAfter.has_value());
    EXPECT_EQ(*seen->retryAfter, seen->proofRevision) << "a newer proof than the one rejected is needed";
    EXPECT_FALSE(seen->repeatSurface.has_value()) << "no surface for a repeat until then";
    EXPECT_EQ(seen->typed, 1u);
    EXPECT_THAT(sources(), ElementsAre(Source::capturedTab));
}

TEST_F(LiveSurfaceTabTest, RepeatsAreAcceptedOnlyAfterARefreshLeavesALiveProof) {
    showSuggestion();
    const KeystrokeEvent tab = capturedTab();
    pressAgainWhileTyping();
    std::vector<std::string> typedWhenHandled;
    auto task = Task<void>::start([this, tab, &typedWhenHandled]() -> Async<void> {
        co_await adapter->handle(tab, std::nullopt, kBundle);
        typedWhenHandled = typed();
    });
    drive(task);
    EXPECT_THAT(typedWhenHandled, ElementsAre(" world")) << "not at once after the captured Tab";

    settle();
    EXPECT_THAT(typed(), ElementsAre(" world", " again"));
    EXPECT_EQ(autocomplete->currentSurfaceProof()->proofKind, SuggestionSurfaceProofKind::live);
}

}  // namespace
}  // namespace corvaline::native_app_testing
