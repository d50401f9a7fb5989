// Browser page snapshots: their availability, whether two observe the same host in the same
// place (in both directions), and how often the router reads the browser to get them.

#include "Tests/Application/Runtime/Pipeline/Router/RouterTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Focus = BrowserHostFocusIdentity;

RuntimeBrowserRouteSnapshot snapshot(Focus focus, int32_t process = 9, std::optional<double> launch = 700.0,
                                     std::optional<std::string> url = "https://mail.google.com/") {
    auto observation = std::make_shared<BrowserHostObservation>(BrowserHostObservation{
        .processIdentity = {.processIdentifier = process, .targetBundleId = "com.google.Chrome", .launchDateReferenceInterval = launch},
        .focusIdentity = std::move(focus),
        .routeEvidence = url ? BrowserHostRouteEvidence::available(BrowserHostRouteProof{.url = *url})
                             : BrowserHostRouteEvidence::unavailable(BrowserHostObservationUnavailableReason::routeURLMissing),
        .root = ax::Element::application(process)});
    return RuntimeBrowserRouteSnapshot{.observation = std::move(observation)};
}

TEST(RuntimeBrowserRouteSnapshot, AvailabilityFollowsTheRouteEvidence) {
    EXPECT_EQ(snapshot({}).availability(), RuntimeBrowserRouteAvailability::available("https://mail.google.com/"));
    EXPECT_EQ(snapshot({}, 9, 700.0, std::nullopt).availability(),
              RuntimeBrowserRouteAvailability::unavailable(BrowserHostObservationUnavailableReason::routeURLMissing));
}

TEST(RuntimeBrowserRouteSnapshot, SameHostIdentityIsAskedOfTheSnapshotInForce) {
    const Focus page{.focusedWindowIdentity = "w", .focusedElementIdentity = "e", .focusedWebAreaIdentity = "a"};
    const Focus routed{.focusedWindowIdentity = "w", .focusedElementIdentity = "e", .selectedRouteIdentity = "r", .selectedTabIdentity = "t"};
    struct Case {
        const char* name;
        RuntimeBrowserRouteSnapshot inForce;
        RuntimeBrowserRouteSnapshot newer;
        bool forward;   // inForce.hasSameHostIdentity(newer)
        bool backward;  // newer.hasSameHostIdentity(inForce)
    };
    Focus noWindow = page;
    noWindow.focusedWindowIdentity.reset();
    Focus otherElement = page;
    otherElement.focusedElementIdentity = "e2";
    Focus noWebArea = page;
    noWebArea.focusedWebAreaIdentity.reset();
    Focus otherWebArea = page;
    otherWebArea.focusedWebAreaIdentity = "a2";
    Focus routeWithoutTab = routed;
    routeWithoutTab.selectedTabIdentity.reset();
    Focus routeOnlyElement = routed;
    routeOnlyElement.selectedRouteIdentity.reset();
    routeOnlyElement.selectedTabIdentity.reset();
    Focus noElements = routed;
    noElements.focusedElementIdentity.reset();
    const Case cases[] = {
        {"the same page, unreadable", snapshot(page), snapshot(page, 9, 700.0, std::nullopt), true, true},
        {"another launch", snapshot(page), snapshot(page, 9, 701.0), false, false},
        {"another process", snapshot(page), snapshot(page, 10), false, false},
        {"a window missing on either side", snapshot(page), snapshot(noWindow), false, false},
        {"another element", snapshot(page), snapshot(otherElement), false, false},
        {"the newer one names no web area", snapshot(page), snapshot(noWebArea), true, false},
        {"another web area", snapshot(page), snapshot(otherWebArea), false, false},
        {"the same route and tab", snapshot(routed), snapshot(routed), true, true},
        {"the newer one lost its tab", snapshot(routed), snapshot(routeWithoutTab), false, true},
        {"the newer one has no route", snapshot(routed), snapshot(routeOnlyElement), false, true},
        {"a route without focused elements", snapshot(noElements), snapshot(noElements), true, true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.inForce.hasSameHostIdentity(test.newer), test.forward) << test.name;
        EXPECT_EQ(test.newer.hasSameHostIdentity(test.inForce), test.backward) << test.name << " (reversed)";
    }
}

TEST_F(RouterTest, TheRouterReadsTheBrowserOncePerSettlingAndReusesThePageForTypedKeys) {
    const int32_t chrome = launchChrome();
    // The first observation of a launch also checks the accessibility bridge; count a later one.
    BrowserHostObservationProvider::observe(chrome, chromeBundle);
    host()->clearRequests();
    BrowserHostObservationProvider::observe(chrome, chromeBundle);
    const size_t perObservation = host()->requests().size();
    ASSERT_GT(perObservation, 0u);

    const auto requestsOf = [&](auto&& step) {
        host()->clearRequests();
        step();
        return host()->requests().size();
    };
    EXPECT_EQ(requestsOf([&] { type('a', chromeBundle, chrome); }), perObservation);
    EXPECT_EQ(requestsOf([&] { type('b', chromeBundle, chrome); }), 0u) << "the active page is reused";
    EXPECT_EQ(gmail->handled.size(), 2u);
    EXPECT_EQ(requestsOf([&] { point(PointerEventPhase::down, chromeBundle, chrome, 5); }), perObservation);
    EXPECT_EQ(requestsOf([&] {
                  refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::mouseFocusChanged, chromeBundle, chrome, true,
                                         false, RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(5)));
              }),
              perObservation);
    EXPECT_EQ(gmail->refreshes.size(), 1u);

    // A native app is never observed.
    EXPECT_EQ(requestsOf([&] {
                  point(PointerEventPhase::up, chromeBundle, chrome, 5);
                  type('c', slackBundle, slackProcess);
                  point(PointerEventPhase::down, slackBundle, slackProcess, 6);
                  refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::caretMoved, slackBundle, slackProcess));
              }),
              0u);
    EXPECT_EQ(slack->handled.size(), 1u);
}

}  // namespace
}  // namespace corvaline::testing
