// The two browser hosts: their identities, the key and caret policies, the caret settle and the
// render deferral.

#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeHost.h"
#include "Apps/GoogleDocs/Runtime/Safari/GoogleDocsSafariRuntimeHost.h"
#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputExecutor.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Flags = KeyboardModifierFlags;
using Readiness = SuggestionKeystrokeProjectionDisplayReadiness;
using Reason = RuntimeSurfaceProofRefreshReason;

KeystrokeEvent key(KeystrokeType type, uint16_t keyCode = 0, KeyboardModifierFlags modifiers = {}) {
    KeystrokeEvent event;
    event.targetProcessIdentifier = 4242;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    event.type = std::move(type);
    return event;
}

RuntimeSurfaceProofRefresh refresh(Reason reason) {
    return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), std::string("com.google.Chrome"),
                                      4242, false, false, std::nullopt, std::nullopt, std::nullopt);
}

class GoogleDocsRuntimeHostTest : public ::testing::Test {
protected:
    TestExecutor executor;
    GoogleDocsChromeRuntimeHost chrome{GoogleDocsChromeSurfaceAdapter(), LiveAXHostAccessibilityBridgeActivator()};
    GoogleDocsSafariRuntimeHost safari{GoogleDocsSafariSurfaceAdapter()};
};

TEST_F(GoogleDocsRuntimeHostTest, EachHostNamesItsBrowser) {
    EXPECT_EQ(chrome.identity(), (GoogleDocsRuntimeHostIdentity{GoogleDocsBrowserKind::chrome, "com.google.Chrome",
                                                                "googleDocsChrome", "googleDocs.chrome"}));
    EXPECT_EQ(safari.identity(), (GoogleDocsRuntimeHostIdentity{GoogleDocsBrowserKind::safari, "com.apple.Safari",
                                                                "googleDocsSafari", "googleDocs.safari"}));
    for (const GoogleDocsFacadeRuntimeHost* host : {static_cast<const GoogleDocsFacadeRuntimeHost*>(&chrome),
                                                    static_cast<const GoogleDocsFacadeRuntimeHost*>(&safari)}) {
        EXPECT_EQ(host->autocompleteConfiguration(), AutocompleteSessionConfiguration(5, 4));
        EXPECT_EQ(host->caretPolicy(), GoogleDocsRuntimeCaretPolicy::authoritativeAfterSettle(80'000'000));
    }
}

// Both hosts over the key policies: whether the key ends the Docs scope, whether it can be
// projected before a live read, and how the display waits after its projection.
TEST_F(GoogleDocsRuntimeHostTest, KeyPoliciesOfBothBrowsers) {
    struct Case {
        const char* label;
        KeystrokeEvent event;
        bool hasCapturedTab;
        bool chromeReset, chromeProjects;
        bool safariReset, safariProjects;
        Readiness safariReadiness;
    };
    const auto enter = [](KeyboardModifierFlags flags) { return key(KeystrokeType::enter(), 36, flags); };
    const auto character = [](std::string text, KeyboardModifierFlags flags = {}) {
        return key(KeystrokeType::character(std::move(text)), 0, flags);
    };
    const Readiness keep = Readiness::preserveCurrent;
    const std::vector<Case> cases = {
        {"Enter", enter({}), false, true, false, false, true, Readiness::suspendUntilLiveProof},
        {"Shift+Enter on the keypad", enter(Flags::shift | Flags::numericPad), false, true, false, false, true,
         Readiness::suspendUntilLiveProof},
        {"Command+Enter", enter(Flags::command), false, true, false, true, false, keep},
        {"Option+Enter", enter(Flags::option), false, true, false, true, false, keep},
        {"a captured Tab", key(KeystrokeType::tab(), 48), true, false, false, false, false, keep},
        {"an uncaptured Tab", key(KeystrokeType::tab(), 48), false, true, false, true, false, keep},
        {"Delete with Caps Lock", key(KeystrokeType::backspace(), 51, Flags::capsLock), false, false, true, false, true, keep},
        {"Delete with Shift", key(KeystrokeType::backspace(), 51, Flags::shift), false, false, false, false, false, keep},
        {"Option+Delete", key(KeystrokeType::backspace(), 51, Flags::option), false, true, false, true, false, keep},
        {"forward delete reported as backspace", key(KeystrokeType::backspace(), 117), false, true, false, true, false, keep},
        {"Option+e typing a character", character("\xC2\xB4", Flags::option), false, false, true, false, true, keep},
        {"Shift+a", character("A", Flags::shift), false, false, true, false, true, keep},
        {"Control+a", character("a", Flags::control), false, true, false, true, false, keep},
        {"Command+a", character("a", Flags::command), false, true, false, true, false, keep},
        {"an empty character without modifiers", character(""), false, false, false, false, false, keep},
        {"an arrow", key(KeystrokeType::navigation(KeystrokeType::NavigationDirection::left), 123), false, true, false, true,
         false, keep},
        {"Escape", key(KeystrokeType::escape(), 53), false, true, false, true, false, keep},
        {"a system key", key(KeystrokeType::systemKey(), 122), false, true, false, true, false, keep},
        {"a modifier alone", key(KeystrokeType::modifier(), 56, Flags::shift), false, false, false, false, false, keep},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(chrome.requiresFocusBoundaryReset(test.event, test.hasCapturedTab), test.chromeReset);
        EXPECT_EQ(chrome.canProjectWithoutLiveRead(test.event), test.chromeProjects);
        EXPECT_EQ(chrome.projectedDisplayReadiness(test.event), keep);
        EXPECT_FALSE(chrome.projectsEnterAsNewline(test.event));
        EXPECT_EQ(safari.requiresFocusBoundaryReset(test.event, test.hasCapturedTab), test.safariReset);
        EXPECT_EQ(safari.canProjectWithoutLiveRead(test.event), test.safariProjects);
        EXPECT_EQ(safari.projectedDisplayReadiness(test.event), test.safariReadiness);
        EXPECT_TRUE(safari.projectsEnterAsNewline(test.event));
        EXPECT_TRUE(chrome.shouldRetryDeferredDisplayCommit(test.event));
        EXPECT_TRUE(safari.shouldRetryDeferredDisplayCommit(test.event));
        const bool isArrow = test.event.type.is<KeystrokeType::Navigation>();
        EXPECT_EQ(chrome.shouldRefreshSurfaceAfterCaretMove(test.event), isArrow);
        EXPECT_EQ(safari.shouldRefreshSurfaceAfterCaretMove(test.event), isArrow);
    }
}

TEST_F(GoogleDocsRuntimeHostTest, CaretAndMouseFocusRefreshesDropTheJournalAfterAnEightyMillisecondSettle) {
    struct Case {
        Reason reason;
        bool settles;
    };
    for (const Case test : {Case{Reason::caretMoved, true}, Case{Reason::mouseFocusChanged, true},
                            Case{Reason::viewportChanged, false}, Case{Reason::appSwitch, false}}) {
        SCOPED_TRACE(std::string(name(test.reason)));
        EXPECT_EQ(chrome.shouldClearDraftTruth(refresh(test.reason)), test.settles);
        EXPECT_EQ(safari.shouldClearDraftTruth(refresh(test.reason)), test.settles);
        const uint64_t start = Clock::uptimeNanoseconds();
        auto settle = Task<void>::start([this, request = refresh(test.reason)] { return chrome.settleCaretRefreshIfNeeded(request); });
        executor.runUntilIdle();
        if (test.settles) {
            ASSERT_FALSE(settle.isFinished());
            executor.advanceToNextTimer();
            executor.runUntilIdle();
        }
        ASSERT_TRUE(settle.isFinished());
        EXPECT_EQ(Clock::uptimeNanoseconds() - start, test.settles ? 80'000'000u : 0u);
    }

    // A cancelled settle ends early and normally.
    bool returned = false;
    auto cancelled = Task<void>::start([this, &returned]() -> Async<void> {
        co_await safari.settleCaretRefreshIfNeeded(refresh(Reason::caretMoved));
        returned = true;
    });
    executor.runUntilIdle();
    cancelled.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(returned);

    const GoogleDocsRuntimeCaretPolicy preserve = GoogleDocsRuntimeCaretPolicy::preserveCurrentSurface();
    EXPECT_FALSE(preserve.shouldClearDraftTruth(refresh(Reason::caretMoved)));
    EXPECT_FALSE(preserve.shouldRefreshSurfaceAfterCaretMove(key(KeystrokeType::navigation(KeystrokeType::NavigationDirection::up))));
}

// The gate harness brings its own executor.
TEST(GoogleDocsRuntimeHosts, OnlyChromeHoldsBackAReplacementRenderWhileTypedKeysAreOnTheirWay) {
    testing::GateHarness harness;
    GoogleDocsChromeRuntimeHost chrome{GoogleDocsChromeSurfaceAdapter(), LiveAXHostAccessibilityBridgeActivator()};
    GoogleDocsSafariRuntimeHost safari{GoogleDocsSafariSurfaceAdapter()};
    EXPECT_FALSE(chrome.shouldDeferReplacementRender(*harness.gate));
    harness.drawSuggestion(testing::acceptanceCapture(" world"));
    harness.tap.type(harness.tap.character(' '));
    harness.tap.type(harness.tap.character('w'));
    ASSERT_TRUE(harness.gate->hasOrderedTextMutationInFlight());
    EXPECT_TRUE(chrome.shouldDeferReplacementRender(*harness.gate));
    EXPECT_FALSE(safari.shouldDeferReplacementRender(*harness.gate));
}

TEST_F(GoogleDocsRuntimeHostTest, SafariKeepsItsExecutorWeaklyAndCancelsItsPasteProofs) {
    safari.cancelPendingOutputWork("nothing built yet");
    GoogleDocsRuntimeOutputContext context{
        .processTarget = std::make_shared<RuntimeAXProcessTarget>(),
        .validatedRootProvider = [](int32_t) { return std::optional<AXUIElement>(); },
        .routeURLProvider = [] { return std::optional<std::string>(); },
        .draftTruthSession = std::make_shared<GoogleDocsDraftTruthSession>(GoogleDocsBrowserKind::safari),
    };
    AppOutputExecutor built = safari.makeOutputExecutor(context);
    const auto pasteExecutor = safari.outputExecutor();
    ASSERT_TRUE(pasteExecutor);
    EXPECT_EQ(std::static_pointer_cast<SuggestionSurfaceRendering>(pasteExecutor), built.renderer);
    EXPECT_EQ(pasteExecutor->proofConfiguration(), GoogleDocsSafariPostPasteProofConfiguration::shipped());
    pasteExecutor->setNextPostPasteProofTaskIDForTesting(7);
    safari.cancelPendingOutputWork("reset");
    EXPECT_FALSE(pasteExecutor->unprovenPasteBarrier());

    built = {};
    const std::weak_ptr<GoogleDocsSafariOutputExecutor> weak = pasteExecutor;
    // The host does not keep it alive.
    EXPECT_EQ(weak.use_count(), 1);
}

}  // namespace
}  // namespace corvaline
