#include "Tests/Apps/OpenAIDesktop/OpenAIDesktopTestSupport.h"

#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveRouteProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Disposition = OpenAIDesktopRouteAcquisitionDisposition;
using Reason = OpenAIDesktopTransientRouteUnavailabilityReason;
using Route = OpenAIDesktopSurfaceRoute;
using Validation = OpenAIDesktopCachedFocusValidation;

OpenAIDesktopRouteProbe probeOf(Route route, Disposition disposition) {
    return OpenAIDesktopRouteProbe(route, disposition, nullptr,
                                   OpenAIDesktopRouteProofVariant::codexThreadContainerLandmarkMain);
}

TEST(OpenAIDesktopRouteProbeRecord, NormalisesWhenMade) {
    const auto codex = probeOf(Route::codex, Disposition::definitivelyUnsupported());
    EXPECT_EQ(codex.acquisitionDisposition(), Disposition::available());
    EXPECT_EQ(codex.routeProofVariant(), OpenAIDesktopRouteProofVariant::codexThreadContainerLandmarkMain);

    const auto availableButUnsupported = probeOf(Route::unsupported, Disposition::available());
    EXPECT_EQ(availableButUnsupported.acquisitionDisposition(), Disposition::definitivelyUnsupported());
    EXPECT_EQ(availableButUnsupported.routeProofVariant(), std::nullopt);

    const auto transient = Disposition::transientlyUnavailable(Reason::focusedWindowMissing);
    EXPECT_EQ(probeOf(Route::unsupported, transient).acquisitionDisposition(), transient);

    EXPECT_EQ(openAIDesktopRouteReadIntent("pretypingSurfaceAcquisition"),
              OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition);
    EXPECT_EQ(openAIDesktopRouteReadIntent("Interactive"), std::nullopt);
}

// A scripted bridge and router: each read of the router hands out the next answer.
struct ScriptedProbe {
    std::optional<bool> bridgeBefore;
    std::optional<bool> bridgeAfter;
    std::vector<OpenAIDesktopRouteProbe> passes;
    std::vector<float> activationTimeouts{};
    size_t routerPasses = 0;

    OpenAIDesktopLiveRouteProbe probe() {
        return OpenAIDesktopLiveRouteProbe(
            [this](int32_t, float timeout) {
                activationTimeouts.push_back(timeout);
                return AXEnhancedUserInterfaceActivationReport{.beforeValue = bridgeBefore, .afterValue = bridgeAfter};
            },
            [this](int32_t) { return passes.at(std::min(routerPasses++, passes.size() - 1)); });
    }
};

TEST(OpenAIDesktopLiveRouteProbeRead, ReadsAgainOnlyRightAfterSwitchingTheBridgeOn) {
    const auto transient = Disposition::transientlyUnavailable(Reason::focusedWindowMissing);
    const auto codex = probeOf(Route::codex, Disposition::available());
    const auto unsupported = probeOf(Route::unsupported, Disposition::definitivelyUnsupported());
    const auto bridgeUnavailable = name(Disposition::transientlyUnavailable(Reason::accessibilityBridgeUnavailable));
    struct Case {
        std::string name;
        std::optional<bool> before, after;
        std::vector<OpenAIDesktopRouteProbe> passes;
        std::string disposition;
        size_t routerPasses;
    };
    const std::vector<Case> cases = {
        {"switched on, transient first pass: the second pass is returned", false, true, {probeOf(Route::unsupported, transient), codex}, "available", 2},
        {"switched on, definite first pass: no second pass", false, true, {unsupported, codex}, "definitivelyUnsupported", 1},
        {"on already, transient pass stands", true, true, {probeOf(Route::unsupported, transient), codex}, name(transient), 1},
        {"off before and after: no negative answer is trusted", false, false, {unsupported}, bridgeUnavailable, 1},
        {"unreadable before and after counts as off", std::nullopt, std::nullopt, {probeOf(Route::unsupported, transient)}, bridgeUnavailable, 1},
        {"off before and after, but a route was found", false, false, {codex}, "available", 1},
        {"switched on, but the second pass still finds nothing", false, true, {probeOf(Route::unsupported, transient), probeOf(Route::unsupported, transient)}, name(transient), 2},
    };
    for (const auto& probeCase : cases) {
        SCOPED_TRACE(probeCase.name);
        ScriptedProbe script{probeCase.before, probeCase.after, probeCase.passes};
        const auto result = script.probe().read(4242, OpenAIDesktopRouteReadIntent::interactive);
        EXPECT_EQ(name(result.acquisitionDisposition()), probeCase.disposition);
        EXPECT_EQ(script.routerPasses, probeCase.routerPasses);
        if (probeCase.disposition == bridgeUnavailable) {
            EXPECT_EQ(result.focusToken(), nullptr);
            EXPECT_EQ(result.routeProofVariant(), std::nullopt);
        }
    }

    ScriptedProbe timeouts{true, true, {codex}};
    const auto probe = timeouts.probe();
    probe.read(4242, OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition);
    probe.read(4242, OpenAIDesktopRouteReadIntent::interactive);
    EXPECT_EQ(timeouts.activationTimeouts, (std::vector<float>{0.2f, 0.05f}));
}

class OpenAIDesktopLiveRouteProbeTest : public testing::OpenAIDesktopTreeTest {
public:
    std::set<float> timeoutsOf(ax::SimulatedRequestKind kind, std::string_view attribute) const {
        std::set<float> timeouts;
        for (const auto& request : host->requests()) {
            if (request.kind == kind && request.attribute == attribute) {
                timeouts.insert(request.timeoutSeconds);
            }
        }
        return timeouts;
    }

    OpenAIDesktopLiveRouteProbe probe;
};

TEST_F(OpenAIDesktopLiveRouteProbeTest, SwitchesADarkTreeOnAndReadsItsRoute) {
    load("codex-dark.json");
    const auto result = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition);
    EXPECT_EQ(result.route(), Route::codex);
    EXPECT_EQ(result.routeProofVariant(), OpenAIDesktopRouteProofVariant::codexThreadContainerLandmarkMain);
    ASSERT_NE(result.focusToken(), nullptr);
    EXPECT_EQ(result.focusToken()->processIdentifier(), processIdentifier);
    EXPECT_EQ(result.focusToken()->element(), element("composer"));
    EXPECT_EQ(result.focusToken()->window(), element("window"));
    EXPECT_EQ(result.focusToken()->focusOwner(), element("composer"));
    EXPECT_EQ(result.focusToken()->focusOwnerProof(), OpenAIDesktopFocusOwnerProof::focusedUIElement);

    using Kind = ax::SimulatedRequestKind;
    EXPECT_EQ(timeoutsOf(Kind::copyValue, "AXEnhancedUserInterface"), std::set<float>{0.05f});
    EXPECT_EQ(timeoutsOf(Kind::setValue, "AXEnhancedUserInterface"), std::set<float>{0.2f});
    EXPECT_EQ(timeoutsOf(Kind::copyValue, "AXRole"), std::set<float>{0.03f});
    EXPECT_EQ(timeoutsOf(Kind::copyValue, "AXParent"), std::set<float>{0.03f});

    // Now on: nothing is set again.
    host->clearRequests();
    EXPECT_EQ(probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive).route(), Route::codex);
    EXPECT_TRUE(timeoutsOf(Kind::setValue, "AXEnhancedUserInterface").empty());
}

TEST_F(OpenAIDesktopLiveRouteProbeTest, TrustsNoNegativeAnswerWhileTheBridgeStaysOff) {
    load("codex-dark.json");
    host->modifyElement(processIdentifier, "application",
                        [](ax::SimulatedElement& application) { application.settable.clear(); });
    const auto dark = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
    EXPECT_EQ(name(dark.acquisitionDisposition()), "transientlyUnavailable:accessibilityBridgeUnavailable");
    EXPECT_EQ(dark.focusToken(), nullptr);

    // Even a focus proved to be elsewhere.
    setElement("application", "AXFocusedUIElement", "search");
    EXPECT_EQ(name(OpenAIDesktopLiveRouteProbe::liveRouteProbe(processIdentifier).acquisitionDisposition()),
              "definitivelyUnsupported");
    EXPECT_EQ(name(probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive).acquisitionDisposition()),
              "transientlyUnavailable:accessibilityBridgeUnavailable");
}

TEST_F(OpenAIDesktopLiveRouteProbeTest, MakesATokenOnlyForAnEditableInTheFocusedWindow) {
    load("codex-thread.json");
    add("application", testing::simulatedElement("otherWindow", {{"AXRole", "AXWindow"}}));
    setElement("composer", "AXWindow", "otherWindow");
    const auto elsewhere = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
    EXPECT_EQ(elsewhere.route(), Route::codex);
    EXPECT_EQ(name(elsewhere.acquisitionDisposition()), "available");
    EXPECT_EQ(elsewhere.focusToken(), nullptr);

    setElement("composer", "AXWindow", "window");
    EXPECT_NE(probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive).focusToken(), nullptr);
    remove("composer", "AXWindow");
    EXPECT_EQ(probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive).focusToken(), nullptr);
}

TEST_F(OpenAIDesktopLiveRouteProbeTest, FindsTheOwnerWithinFortySevenAncestorsOfTheEditable) {
    for (const int wrappers : {47, 48}) {
        SCOPED_TRACE(wrappers);
        host = ax::SimulatedAccessibilityHost::make();
        ax::SimulatedAccessibilityHost::install(host);
        load("codex-thread.json");
        remove("application", "AXFocusedUIElement");
        setBool("composer", "AXFocused", false);
        setString("composer", "AXRole", "AXGroup");
        addComposer(addChain("composerArea", wrappers), "deepComposer");
        setElement("deepComposer", "AXWindow", "window");
        setBool("wrapper0", "AXFocused", true);

        const auto found = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
        EXPECT_EQ(found.focusToken() != nullptr, wrappers == 47);
        if (found.focusToken()) {
            EXPECT_EQ(found.focusToken()->focusOwner(), element("wrapper0"));
            EXPECT_EQ(found.focusToken()->focusOwnerProof(), OpenAIDesktopFocusOwnerProof::uniqueFocusedDescendant);
            host->clearRequests();
            EXPECT_EQ(probe.validate(*found.focusToken(), processIdentifier, found.route()), Validation::valid());
            // The owner check climbs 47 parents at most, the route's ancestry 40.
            EXPECT_LE(host->requestCount("AXParent"), 47u + 40u);
        }
    }
}

TEST_F(OpenAIDesktopLiveRouteProbeTest, ValidatesATokenAgainstTheLiveFocusWithoutRepairingIt) {
    load("chatgpt-composer.json");
    const auto read = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
    ASSERT_EQ(read.route(), Route::chatGPT);
    ASSERT_NE(read.focusToken(), nullptr);
    const auto& token = *read.focusToken();

    host->clearRequests();
    EXPECT_EQ(probe.validate(token, processIdentifier, Route::chatGPT), Validation::valid());
    // Confirming a cached route reads the focus chain, the ancestors and one composer walk.
    EXPECT_EQ(host->requestCount("AXFocusedWindow"), 1u);
    EXPECT_EQ(host->requestCount("AXWindow"), 1u);
    EXPECT_EQ(host->requestCount("AXFocusedUIElement"), 2u);
    const auto requests = host->requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const ax::SimulatedRequest& request) {
        return request.elementId == "conversation" || request.elementId == "userMessage";
    }));
    EXPECT_LE(requests.size(), 40u);

    // Another process: refused before any request.
    host->clearRequests();
    EXPECT_EQ(probe.validate(token, processIdentifier + 1, Route::chatGPT), Validation::invalid());
    EXPECT_TRUE(host->requests().empty());

    // Same focus, but the composer now sits outside any form, below a proven thread
    // container.
    setString("form", "AXSubrole", "");
    setString("region", "AXSubrole", "");
    setString("dialog", "AXSubrole", "");
    setClasses("region", {"thread-scroll-container"});
    EXPECT_EQ(probe.validate(token, processIdentifier, Route::chatGPT), Validation::routeChanged(Route::codex));
    EXPECT_EQ(name(probe.validate(token, processIdentifier, Route::codex)), "valid");

    // Neither the application nor the window names a focused element any more.
    remove("application", "AXFocusedUIElement");
    EXPECT_EQ(probe.validate(token, processIdentifier, Route::codex), Validation::invalid());
}

TEST_F(OpenAIDesktopLiveRouteProbeTest, RefusesATokenWhoseFocusMoved) {
    load("codex-thread.json");
    const auto read = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
    ASSERT_NE(read.focusToken(), nullptr);
    const auto& token = *read.focusToken();
    EXPECT_EQ(probe.validate(token, processIdentifier, Route::codex), Validation::valid());

    const std::vector<std::pair<std::string, std::function<void()>>> moves = {
        {"another window focused",
         [this] {
             add("application", testing::simulatedElement("settings", {{"AXRole", "AXWindow"}}));
             setElement("application", "AXFocusedWindow", "settings");
         }},
        {"the focus on another element", [this] { setElement("application", "AXFocusedUIElement", "submit"); }},
        {"the editable no longer a composer", [this] { setClasses("composer", {"plain"}); }},
        {"the editable gone",
         [this] {
             host->modifyElement(processIdentifier, "composer",
                                 [](ax::SimulatedElement& composer) { composer.invalid = true; });
         }},
    };
    for (const auto& [what, move] : moves) {
        SCOPED_TRACE(what);
        host = ax::SimulatedAccessibilityHost::make();
        ax::SimulatedAccessibilityHost::install(host);
        load("codex-thread.json");
        const auto fresh = probe.read(processIdentifier, OpenAIDesktopRouteReadIntent::interactive);
        ASSERT_NE(fresh.focusToken(), nullptr);
        move();
        EXPECT_EQ(probe.validate(*fresh.focusToken(), processIdentifier, Route::codex), Validation::invalid());
    }
}

}  // namespace
}  // namespace corvaline
