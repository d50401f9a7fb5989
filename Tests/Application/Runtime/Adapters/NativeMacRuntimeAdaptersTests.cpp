// The six native-app runtime adapters as their rows build them: the per-app arguments of the
// generic runtime, the bundle each claims, an executor that has no process to draw over until a
// key names one, and Notes' draft truth dropped where the caret or the app may have moved.

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Apps/Notes/Runtime/NotesRuntimeApp.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class NativeMacRuntimeAdaptersTest : public ::testing::Test {
protected:
    NativeMacRuntimeAdaptersTest() { desktop().reset(); }
    ~NativeMacRuntimeAdaptersTest() override {
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    TestExecutor executor;
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
};

struct Expected {
    std::string runtimeAdapterID;
    std::string bundle;
    std::string diagnosticNamespace;
    uint64_t refreshDelayNanoseconds;
    bool activatesChromium;
};

// What each row hands the generic runtime. The engine raises the delay and the retry limit to its
// settlement policy's floors; these are the values asked for.
void expectAssembly(const std::string_view appID, NativeMacRuntimeSupport::Assembly assembly, const Expected& expected) {
    SCOPED_TRACE(expected.runtimeAdapterID);
    const auto& arguments = assembly.arguments;
    EXPECT_EQ(arguments.runtimeAdapterID, expected.runtimeAdapterID);
    EXPECT_EQ(supportedApp(appID).runtimeAdapterID, expected.runtimeAdapterID);
    EXPECT_EQ(arguments.appBundleId, expected.bundle);
    EXPECT_EQ(arguments.diagnosticNamespace, expected.diagnosticNamespace);
    EXPECT_EQ(arguments.refreshDelayNanoseconds, expected.refreshDelayNanoseconds);
    EXPECT_EQ(arguments.firstSurfaceAcquisitionRetryLimit, 2);
    EXPECT_EQ(arguments.activatesHostAccessibilityBridge, expected.activatesChromium);
    EXPECT_EQ(arguments.bufferedTabRepeatAcceptancePolicy, NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh);
    // The app reads, and the engine draws through its executor.
    EXPECT_TRUE(arguments.app && arguments.app == assembly.app);
    EXPECT_TRUE(arguments.engine && arguments.engine == assembly.engine);
    EXPECT_EQ(assembly.engine->diagnosticAppBundleId(), expected.bundle);
    // Nothing names a process yet: the executor has no root to draw over or type into.
    const auto native = std::dynamic_pointer_cast<NativeMacAppBase>(assembly.app);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->executorRoot(), std::nullopt);
    native->activeProcessDidChange(4242);
    EXPECT_EQ(native->executorRoot(), AXUIElement::application(4242));
}

TEST_F(NativeMacRuntimeAdaptersTest, EachRowPassesItsAppsValues) {
    auto generic = [this](std::string_view appID) {
        return NativeMacRuntimeSupport::assemble(supportedApp(appID), {.tabCaptureGate = gate});
    };
    expectAssembly("slack", generic("slack"), {"slack.nativeMac", "com.tinyspeck.slackmacgap", "slack", 35'000'000, true});
    expectAssembly("teams", generic("teams"), {"teams.nativeMac", "com.microsoft.teams2", "teams", 0, true});
    expectAssembly("messages", generic("messages"), {"messages.nativeMac", "com.apple.MobileSMS", "messages", 0, false});
    expectAssembly("notes", generic("notes"), {"notes.nativeMac", "com.apple.Notes", "notes", 0, false});
    expectAssembly("outlook", generic("outlook"), {"outlook.nativeMac", "com.microsoft.Outlook", "outlook", 0, false});
    expectAssembly("whatsapp", generic("whatsapp"), {"whatsapp.nativeMac", "net.whatsapp.WhatsApp", "whatsapp", 0, false});
}

TEST_F(NativeMacRuntimeAdaptersTest, EachAdapterClaimsExactlyItsOwnBundle) {
    auto generic = [this](std::string_view appID) {
        return NativeMacRuntimeSupport::runtimeAdapter(supportedApp(appID), {.tabCaptureGate = gate});
    };
    const std::vector<std::shared_ptr<RuntimeAdapter>> adapters{
        generic("slack"),
        generic("teams"),
        generic("messages"),
        generic("notes"),
        generic("outlook"),
        generic("whatsapp"),
    };
    const std::vector<std::string> bundles{"com.tinyspeck.slackmacgap", "com.microsoft.teams2", "com.apple.MobileSMS",
                                           "com.apple.Notes", "com.microsoft.Outlook", "net.whatsapp.WhatsApp"};
    for (size_t a = 0; a < adapters.size(); ++a) {
        for (size_t b = 0; b < bundles.size(); ++b) {
            EXPECT_EQ(adapters[a]->canHandle(bundles[b]), a == b) << adapters[a]->runtimeAdapterID() << " " << bundles[b];
        }
        for (const char* stranger : {"com.microsoft.teams", "COM.TINYSPECK.SLACKMACGAP", "com.apple.notes", "net.whatsapp.whatsapp",
                                     "com.apple.MobileSMS.helper", ""}) {
            EXPECT_FALSE(adapters[a]->canHandle(stranger)) << adapters[a]->runtimeAdapterID() << " " << stranger;
        }
        EXPECT_TRUE(adapters[a]->supportsPretypingSurfaceAcquisition());
        EXPECT_FALSE(adapters[a]->supportsPreRoutingHostDeliveredPointerDragCapture());
        EXPECT_EQ(adapters[a]->protectedInteractionTargetProcessIdentifier(), std::nullopt);
    }
}

// Notes keeps a live observation of the note between authoritative reads; every event that may
// have moved the caret or the app drops it before the runtime acts, so that the next read is a
// full one. The adapter's operations are lazy: calling one is enough for the drop.
class NotesDraftTruthTest : public NativeMacRuntimeAdaptersTest {
protected:
    NotesDraftTruthTest() {
        process = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility/Notes/focused-note.json");
        desktop().activate(process);
        adapter = std::static_pointer_cast<NativeAppRuntimeAdapter>(
            NativeMacRuntimeSupport::runtimeAdapter(supportedApp("notes"), {.tabCaptureGate = gate}));
    }

    // The surface adapter whose draft truth the app keeps.
    const std::shared_ptr<NotesNativeMacSurfaceAdapter>& notes() const {
        return std::static_pointer_cast<NotesRuntimeApp>(adapter->app())->notesSurfaceAdapter();
    }

    // An authoritative read establishes the observation.
    void observe() {
        ASSERT_TRUE(notes()->surfaceContracts(AXUIElement::application(process), 1).has_value());
        ASSERT_TRUE(notes()->liveObservation().has_value());
    }
    bool observing() const { return notes()->liveObservation().has_value(); }
    // A read through the observation asks for the note's end; a full read takes the whole value.
    size_t noteEndReads() const { return desktop().accessibility()->requestCount("AXNumberOfCharacters"); }

    KeystrokeEvent key(KeystrokeType type) const {
        KeystrokeEvent event;
        event.type = std::move(type);
        event.targetProcessIdentifier = process;
        return event;
    }
    RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason reason) const {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), std::string("com.apple.Notes"),
                                          process, false, false, std::nullopt, std::nullopt, std::nullopt);
    }

    int32_t process = 0;
    std::shared_ptr<NativeAppRuntimeAdapter> adapter;
};

TEST_F(NotesDraftTruthTest, NavigationKeysDropTheDraftTruthAndCharactersKeepIt) {
    using Direction = KeystrokeType::NavigationDirection;
    observe();
    { auto ignored = adapter->handle(key(KeystrokeType::character("a")), std::nullopt, "com.apple.Notes"); }
    EXPECT_TRUE(observing());
    for (Direction direction : {Direction::left, Direction::right, Direction::up, Direction::down, Direction::home,
                                Direction::end, Direction::pageUp, Direction::pageDown}) {
        observe();
        { auto ignored = adapter->handle(key(KeystrokeType::navigation(direction)), std::nullopt, "com.apple.Notes"); }
        EXPECT_FALSE(observing()) << static_cast<int>(direction);
    }
}

TEST_F(NotesDraftTruthTest, RefreshesForACaretOrAppMoveDropItAndViewportChangesKeepIt) {
    using Reason = RuntimeSurfaceProofRefreshReason;
    const std::vector<std::pair<Reason, bool>> cases{
        {Reason::caretMoved, false}, {Reason::appSwitch, false}, {Reason::viewportChanged, true}, {Reason::nonTextKeyCommand, true}};
    for (const auto& [reason, kept] : cases) {
        observe();
        { auto ignored = adapter->refreshSurfaceProof(refresh(reason)); }
        EXPECT_EQ(observing(), kept) << name(reason);

        // The next read goes through the observation exactly when the truth was kept.
        const size_t before = noteEndReads();
        (void)notes()->suggestionSurfaceState(AXUIElement::application(process), 2);
        EXPECT_EQ(noteEndReads() > before, kept) << name(reason);
    }
}

TEST_F(NotesDraftTruthTest, ResetsAndCancellationsDropIt) {
    observe();
    adapter->cancelPendingWork(std::string("test"));
    EXPECT_FALSE(observing());
    observe();
    adapter->cancelPendingWork(RuntimeResetContext{.kind = RuntimeResetKind::requested(), .diagnosticReason = "test"});
    EXPECT_FALSE(observing());
    observe();
    { auto ignored = adapter->reset(std::nullopt, std::string("test")); }
    EXPECT_FALSE(observing());
    observe();
    { auto ignored = adapter->reset(std::nullopt, RuntimeResetContext{.kind = RuntimeResetKind::requested(), .diagnosticReason = "test"}); }
    EXPECT_FALSE(observing());
}

}  // namespace
}  // namespace corvaline
