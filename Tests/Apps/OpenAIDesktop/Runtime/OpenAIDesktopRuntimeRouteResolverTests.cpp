// The resolver over a scripted probe that counts its calls: one live probe per event however
// many adapters ask, the sliding typing route, and failing closed when focus moves mid-probe.

#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

#include "Platform/Core/Concurrency/TestExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Route = OpenAIDesktopSurfaceRoute;
using Disposition = OpenAIDesktopRouteAcquisitionDisposition;
using Validation = OpenAIDesktopCachedFocusValidation;
using namespace std::chrono_literals;

int32_t freshProcess() {
    static std::atomic<int32_t> next{770000};
    return next++;
}

// A probe answering one route (and disposition) until changed, counting its calls; it can move
// the focus while it reads. Its tokens are validated by a scripted answer.
struct ScriptedProbe {
    Route route = Route::chatGPT;
    std::optional<Disposition> disposition;
    bool carriesToken = false;
    bool movesFocusWhileReading = false;
    Validation validation = Validation::invalid();
    int probes = 0;
    int validations = 0;
    std::vector<OpenAIDesktopRouteReadIntent> intents;

    OpenAIDesktopRouteProbe read(int32_t process, OpenAIDesktopRouteReadIntent intent) {
        ++probes;
        intents.push_back(intent);
        if (movesFocusWhileReading) HostFocusBoundaryCaptureFence::recordBoundary(process);
        std::shared_ptr<const OpenAIDesktopRouteFocusToken> token;
        if (carriesToken) {
            const auto app = ax::Element::application(process);
            token = std::make_shared<const OpenAIDesktopRouteFocusToken>(
                process, app, app, app, OpenAIDesktopFocusOwnerProof::focusedUIElement);
        }
        const Disposition given = disposition                   ? *disposition
                                  : route == Route::unsupported ? Disposition::definitivelyUnsupported()
                                                                : Disposition::available();
        return OpenAIDesktopRouteProbe(route, given, token, std::nullopt);
    }
};

class OpenAIDesktopRouteResolverTest : public ::testing::Test {
protected:
    KeystrokeEvent key(KeystrokeType type, uint16_t keyCode = 0, KeyboardModifierFlags modifiers = {}) {
        KeystrokeEvent event;
        event.timestamp = ++clockTick;
        event.sourceTimestampUptimeNanoseconds = static_cast<uint64_t>(clockTick) * 1000;
        event.targetProcessIdentifier = process;
        event.keyCode = keyCode;
        event.modifiers = modifiers;
        event.type = std::move(type);
        return event;
    }
    KeystrokeEvent letter() { return key(KeystrokeType::character("a"), 0); }
    PointerEventObservation pointer(uint64_t sequence, std::optional<int32_t> target) {
        return PointerEventObservation(PointerEventPhase::down, target, PointerEventButton::primary, false, 1,
                                       sequence, sequence, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason reason, bool pretyping,
                                       std::optional<int32_t> target) {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), "com.openai.codex",
                                          target, true, pretyping, std::nullopt, std::nullopt, std::nullopt);
    }
    RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason reason, bool pretyping = false) {
        return refresh(reason, pretyping, process);
    }

    TestExecutor executor;
    int32_t process = freshProcess();
    double clockTick = 0;
    ScriptedProbe probe;
    OpenAIDesktopRuntimeRouteResolver resolver{
        [this](int32_t pid, OpenAIDesktopRouteReadIntent intent) { return probe.read(pid, intent); },
        [this](int32_t, Route, const OpenAIDesktopRouteFocusToken&) {
            ++probe.validations;
            return probe.validation;
        }};
};

TEST_F(OpenAIDesktopRouteResolverTest, OneKeystrokeAskedTwiceCostsOneProbeAndGivesOneAnswer) {
    const auto event = key(KeystrokeType::enter(), 36);
    EXPECT_EQ(resolver.route(event), Route::chatGPT);
    probe.route = Route::codex;
    EXPECT_EQ(resolver.route(event), Route::chatGPT);
    EXPECT_EQ(probe.probes, 1);
    EXPECT_EQ(probe.intents.front(), OpenAIDesktopRouteReadIntent::interactive);
}

TEST_F(OpenAIDesktopRouteResolverTest, TypingRouteSlidesForThirtySecondsAfterTheLastHit) {
    EXPECT_EQ(resolver.route(letter()), Route::chatGPT);
    EXPECT_EQ(probe.probes, 1);
    executor.advance(29s);
    EXPECT_EQ(resolver.route(letter()), Route::chatGPT);
    executor.advance(29s);  // 58 s after the proof, 29 s after the last hit
    EXPECT_EQ(resolver.route(key(KeystrokeType::backspace(), 51)), Route::chatGPT);
    EXPECT_EQ(resolver.route(key(KeystrokeType::character("A"), 0, KeyboardModifierFlags::shift)), Route::chatGPT);
    EXPECT_EQ(probe.probes, 1);

    executor.advance(30s + 1ns);
    EXPECT_EQ(resolver.route(letter()), Route::chatGPT);
    EXPECT_EQ(probe.probes, 2);
}

TEST_F(OpenAIDesktopRouteResolverTest, NonTypingKeysProbeAndClearTheTypingRoute) {
    const std::vector<KeystrokeEvent> nonTyping = {
        key(KeystrokeType::character("a"), 0, KeyboardModifierFlags::command),
        key(KeystrokeType::character("a"), 0, KeyboardModifierFlags::option),
        key(KeystrokeType::navigation(KeystrokeType::NavigationDirection::left), 123),
        key(KeystrokeType::enter(), 36),
        key(KeystrokeType::tab(), 48),
        key(KeystrokeType::escape(), 53),
    };
    for (const auto& event : nonTyping) {
        resolver.route(letter());
        ASSERT_TRUE(resolver.hasTypingRoute());
        const int before = probe.probes;
        EXPECT_EQ(resolver.route(event), Route::chatGPT);
        EXPECT_EQ(probe.probes, before + 1) << "key code " << event.keyCode;
        EXPECT_FALSE(resolver.hasTypingRoute()) << "key code " << event.keyCode;
    }
}

TEST_F(OpenAIDesktopRouteResolverTest, AMovedFocusSnapshotEndsTheTypingRoute) {
    resolver.route(letter());
    HostFocusBoundaryCaptureFence::recordBoundary(process);
    resolver.route(letter());
    EXPECT_EQ(probe.probes, 2);
}

TEST_F(OpenAIDesktopRouteResolverTest, TabCompletionMakesTheNextKeyProbe) {
    resolver.route(letter());
    resolver.clearTypingRoute();
    resolver.route(letter());
    EXPECT_EQ(probe.probes, 2);
}

TEST_F(OpenAIDesktopRouteResolverTest, UnsupportedAndMissingProcessNeverPrimeTyping) {
    probe.route = Route::unsupported;
    EXPECT_EQ(resolver.route(letter()), Route::unsupported);
    EXPECT_FALSE(resolver.hasTypingRoute());
    auto orphan = letter();
    orphan.targetProcessIdentifier.reset();
    EXPECT_EQ(resolver.route(orphan), Route::unsupported);
    EXPECT_EQ(resolver.route(pointer(3, std::nullopt)), Route::unsupported);
    EXPECT_EQ(probe.probes, 1);
}

TEST_F(OpenAIDesktopRouteResolverTest, FocusMovingDuringAProbeFailsClosedAndDropsTheToken) {
    probe.carriesToken = true;
    probe.validation = Validation::valid();
    probe.movesFocusWhileReading = true;
    EXPECT_EQ(resolver.route(letter()), Route::unsupported);
    EXPECT_FALSE(resolver.hasTypingRoute());

    // The token was dropped: the next key probes rather than validating.
    probe.movesFocusWhileReading = false;
    EXPECT_EQ(resolver.route(letter()), Route::chatGPT);
    EXPECT_EQ(probe.validations, 0);
    EXPECT_EQ(probe.probes, 2);
}

TEST_F(OpenAIDesktopRouteResolverTest, RememberedFocusIsValidatedBeforeProbing) {
    probe.carriesToken = true;
    probe.route = Route::codex;
    resolver.route(key(KeystrokeType::enter(), 36));
    ASSERT_EQ(probe.probes, 1);

    probe.validation = Validation::valid();
    EXPECT_EQ(resolver.route(key(KeystrokeType::enter(), 36)), Route::codex);
    probe.validation = Validation::routeChanged(Route::chatGPT);
    EXPECT_EQ(resolver.route(key(KeystrokeType::enter(), 36)), Route::chatGPT);
    probe.validation = Validation::valid();
    EXPECT_EQ(resolver.route(key(KeystrokeType::enter(), 36)), Route::chatGPT);
    EXPECT_EQ(probe.probes, 1);
    EXPECT_EQ(probe.validations, 3);

    // An invalid token is forgotten and a full probe is made.
    probe.validation = Validation::invalid();
    probe.route = Route::codex;
    EXPECT_EQ(resolver.route(key(KeystrokeType::enter(), 36)), Route::codex);
    EXPECT_EQ(probe.probes, 2);
}

TEST_F(OpenAIDesktopRouteResolverTest, RouteChangedToUnsupportedForgetsTheFocusAndProbes) {
    probe.carriesToken = true;
    resolver.route(key(KeystrokeType::enter(), 36));
    probe.validation = Validation::routeChanged(Route::unsupported);
    probe.route = Route::unsupported;
    EXPECT_EQ(resolver.route(key(KeystrokeType::enter(), 36)), Route::unsupported);
    EXPECT_EQ(probe.probes, 2);
    // Another process's token is never validated.
    probe.route = Route::chatGPT;
    resolver.route(key(KeystrokeType::enter(), 36));
    const int validations = probe.validations;
    auto other = key(KeystrokeType::enter(), 36);
    other.targetProcessIdentifier = freshProcess();
    resolver.route(other);
    EXPECT_EQ(probe.validations, validations);
}

TEST_F(OpenAIDesktopRouteResolverTest, PointerObservationsAreCachedUnlessUnsequenced) {
    resolver.route(letter());
    const auto sequenced = pointer(7, process);
    EXPECT_EQ(resolver.route(sequenced), Route::chatGPT);
    EXPECT_FALSE(resolver.hasTypingRoute());
    EXPECT_EQ(resolver.route(sequenced), Route::chatGPT);
    EXPECT_EQ(probe.probes, 2);

    const auto unsequenced = pointer(0, process);
    resolver.route(unsequenced);
    resolver.route(unsequenced);
    EXPECT_EQ(probe.probes, 4);
}

TEST_F(OpenAIDesktopRouteResolverTest, RefreshReasonsDecideWhetherTypingSurvives) {
    struct Case {
        RuntimeSurfaceProofRefreshReason reason;
        bool keepsTyping;
    };
    const std::vector<Case> cases = {
        {RuntimeSurfaceProofRefreshReason::caretMoved, true},
        {RuntimeSurfaceProofRefreshReason::viewportChanged, true},
        {RuntimeSurfaceProofRefreshReason::hostTextSettled, true},
        {RuntimeSurfaceProofRefreshReason::appSwitch, false},
        {RuntimeSurfaceProofRefreshReason::mouseFocusChanged, false},
        {RuntimeSurfaceProofRefreshReason::nonTextKeyCommand, false},
    };
    for (const auto& c : cases) {
        resolver.route(letter());
        EXPECT_EQ(resolver.route(refresh(c.reason)), Route::chatGPT);
        EXPECT_EQ(resolver.hasTypingRoute(), c.keepsTyping) << name(c.reason);
    }
}

TEST_F(OpenAIDesktopRouteResolverTest, PretypingAppSwitchPrimesTypingAndReportsAvailability) {
    const auto acquisition = refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true);
    EXPECT_EQ(resolver.pretypingRouteAcquisitionState(acquisition), RuntimePretypingRouteAcquisitionState::available);
    EXPECT_EQ(probe.intents.back(), OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition);
    EXPECT_TRUE(resolver.hasTypingRoute());
    // The adapters asking about the same refresh again reuse the entry.
    EXPECT_EQ(resolver.route(acquisition), Route::chatGPT);
    EXPECT_EQ(probe.probes, 1);
    resolver.route(letter());
    EXPECT_EQ(probe.probes, 1);
}

TEST_F(OpenAIDesktopRouteResolverTest, PretypingStatesForEachProbeOutcome) {
    struct Case {
        Route route;
        std::optional<Disposition> disposition;
        bool movesFocus;
        RuntimePretypingRouteAcquisitionState expected;
    };
    const std::vector<Case> cases = {
        {Route::codex, std::nullopt, false, RuntimePretypingRouteAcquisitionState::available},
        {Route::unsupported, std::nullopt, false, RuntimePretypingRouteAcquisitionState::definitivelyUnavailable},
        {Route::unsupported,
         Disposition::transientlyUnavailable(OpenAIDesktopTransientRouteUnavailabilityReason::focusedWindowMissing),
         false, RuntimePretypingRouteAcquisitionState::transientlyUnavailable},
        {Route::codex, std::nullopt, true, RuntimePretypingRouteAcquisitionState::transientlyUnavailable},
    };
    for (const auto& c : cases) {
        probe.route = c.route;
        probe.disposition = c.disposition;
        probe.movesFocusWhileReading = c.movesFocus;
        EXPECT_EQ(resolver.pretypingRouteAcquisitionState(refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true)),
                  c.expected);
        EXPECT_FALSE(c.movesFocus && resolver.hasTypingRoute());
    }
    const int probes = probe.probes;
    EXPECT_EQ(resolver.pretypingRouteAcquisitionState(refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true,
                                                              std::nullopt)),
              RuntimePretypingRouteAcquisitionState::definitivelyUnavailable);
    EXPECT_EQ(resolver.pretypingRouteAcquisitionState(refresh(RuntimeSurfaceProofRefreshReason::appSwitch, false)),
              RuntimePretypingRouteAcquisitionState::notApplicable);
    EXPECT_EQ(resolver.pretypingRouteAcquisitionState(refresh(RuntimeSurfaceProofRefreshReason::caretMoved, true)),
              RuntimePretypingRouteAcquisitionState::notApplicable);
    EXPECT_EQ(probe.probes, probes);
}

TEST_F(OpenAIDesktopRouteResolverTest, ARefreshAskedAgainAfterFocusMovedIsDowngraded) {
    probe.route = Route::unsupported;
    probe.disposition =
        Disposition::transientlyUnavailable(OpenAIDesktopTransientRouteUnavailabilityReason::accessibilityBridgeUnavailable);
    const auto once = refresh(RuntimeSurfaceProofRefreshReason::mouseFocusChanged);
    resolver.route(once);
    probe.route = Route::codex;
    probe.disposition.reset();
    const auto twice = refresh(RuntimeSurfaceProofRefreshReason::caretMoved, true);
    EXPECT_EQ(resolver.route(twice), Route::codex);
    HostFocusBoundaryCaptureFence::recordBoundary(process);
    // Same routing identifier: the entry was made under an older snapshot.
    EXPECT_EQ(resolver.route(twice), Route::unsupported);
    EXPECT_FALSE(resolver.hasTypingRoute());
    EXPECT_EQ(probe.probes, 2);
}

TEST_F(OpenAIDesktopRouteResolverTest, ProvenFocusPrimesOnlyWithACurrentSnapshot) {
    const auto current = HostFocusBoundaryCaptureFence::snapshot(process);
    resolver.noteProvenFocusedRoute(Route::codex, process, current);
    EXPECT_TRUE(resolver.hasTypingRoute());
    EXPECT_EQ(resolver.route(letter()), Route::codex);
    EXPECT_EQ(probe.probes, 0);

    HostFocusBoundaryCaptureFence::recordBoundary(process);
    resolver.noteProvenFocusedRoute(Route::codex, process, current);
    EXPECT_FALSE(resolver.hasTypingRoute());
    resolver.noteProvenFocusedRoute(Route::unsupported, process, HostFocusBoundaryCaptureFence::snapshot(process));
    EXPECT_FALSE(resolver.hasTypingRoute());
    resolver.noteProvenFocusedRoute(Route::codex, 0, HostFocusBoundaryCaptureFence::snapshot(0));
    EXPECT_FALSE(resolver.hasTypingRoute());
}

TEST(OpenAIDesktopRouteResolverPlainReaderTest, NeverReusesAFocus) {
    TestExecutor executor;
    int reads = 0;
    OpenAIDesktopRuntimeRouteResolver resolver([&reads](int32_t) {
        ++reads;
        return Route::codex;
    });
    const int32_t process = freshProcess();
    const auto acquisition =
        RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::appSwitch, RuntimeSurfaceProofRefreshOrigin::independent(),
                                   "com.openai.codex", process, true, true, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(resolver.pretypingRouteAcquisitionState(acquisition), RuntimePretypingRouteAcquisitionState::available);
    KeystrokeEvent enter;
    enter.targetProcessIdentifier = process;
    enter.type = KeystrokeType::enter();
    for (int i = 0; i < 2; ++i) {
        enter.timestamp = i + 1;
        EXPECT_EQ(resolver.route(enter), Route::codex);
    }
    EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace corvaline
