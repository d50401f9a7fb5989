#include "Tests/Platform/Desktop/DesktopTestSupport.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Desktop/GlobalEventMonitor.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <chrono>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using eventservices::SimulatedInputSystem;

class WorkspaceTest : public testing::DesktopTest {
protected:
    int32_t launchMessages() { return desktop.launch(testing::accessibilityFixture("messages-compose.json")); }
};

TEST_F(WorkspaceTest, LaunchedApplicationsAreRunningWithTheirIdentity) {
    executor.advance(std::chrono::seconds(30));
    const auto launchedAt = Clock::now();
    const auto messages = launchMessages();
    EXPECT_EQ(Workspace::runningApplication(messages),
              (RunningApplication{.processIdentifier = messages,
                                  .bundleIdentifier = "com.apple.MobileSMS",
                                  .localizedName = "Messages",
                                  .launchDate = launchedAt,
                                  .bundleLocation = "/Applications/Messages.app",
                                  .iconName = std::nullopt}));
    const auto notes = desktop.launch(testing::accessibilityFixture("notes-note.json"),
                                      LaunchOptions{.launchDate = std::nullopt, .bundleLocation = "/System/Notes.app", .iconName = "notes", .hasLaunchDate = false});
    EXPECT_EQ(Workspace::runningApplication(notes)->launchDate, std::nullopt);
    EXPECT_EQ(Workspace::runningApplication(notes)->bundleLocation, "/System/Notes.app");
    EXPECT_EQ(Workspace::runningApplications().size(), 3u);  // with this process
    EXPECT_EQ(Workspace::runningApplication(notes + 1), std::nullopt);
    EXPECT_THROW(launchMessages(), ax::SimulatedFixtureError);
}

TEST_F(WorkspaceTest, ActivationMovesTheFrontAndNotifiesObserversOnTheMainExecutor) {
    const auto messages = launchMessages();
    desktop.launch(RunningApplication{.processIdentifier = 88, .bundleIdentifier = "com.apple.loginwindow"});
    std::vector<std::optional<std::string>> activated;
    auto observation = Workspace::observeActivations(
        [&](const RunningApplication& application) { activated.push_back(application.bundleIdentifier); });

    EXPECT_EQ(Workspace::frontmostApplication(), std::nullopt);
    desktop.activate(messages);
    EXPECT_EQ(Workspace::frontmostApplication()->processIdentifier, messages);
    EXPECT_EQ(SimulatedInputSystem::shared().frontProcess(), messages);
    EXPECT_TRUE(activated.empty());  // delivered on a later turn
    executor.runUntilIdle();
    desktop.activate(88);
    executor.runUntilIdle();
    EXPECT_EQ(activated, (std::vector<std::optional<std::string>>{"com.apple.MobileSMS", "com.apple.loginwindow"}));

    observation.cancel();
    desktop.activate(messages);
    executor.runUntilIdle();
    EXPECT_EQ(activated.size(), 2u);
    EXPECT_THROW(desktop.activate(4242), ax::SimulatedFixtureError);
}

TEST_F(WorkspaceTest, TerminationEndsTheApplicationAndItsTree) {
    const auto messages = launchMessages();
    desktop.activate(messages);
    const auto compose = desktop.accessibility()->element(messages, "compose");
    desktop.terminate(messages);
    EXPECT_EQ(Workspace::runningApplication(messages), std::nullopt);
    EXPECT_EQ(Workspace::frontmostApplication(), std::nullopt);
    EXPECT_EQ(SimulatedInputSystem::shared().frontProcess(), std::nullopt);
    EXPECT_EQ(ax::copyAttributeValue(compose, "AXValue").error, ax::invalidElement);
}

TEST_F(WorkspaceTest, RequestsOfTheSystemAreRecorded) {
    int willTerminate = 0;
    auto observation = CurrentApplication::observeWillTerminate([&] { ++willTerminate; });
    const std::string settings = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    EXPECT_TRUE(Workspace::openURL(settings));
    EXPECT_FALSE(Workspace::openURL("not a url"));
    EXPECT_FALSE(Workspace::openURL(""));
    CurrentApplication::terminate();
    EXPECT_EQ(willTerminate, 0);
    executor.runUntilIdle();
    EXPECT_EQ(willTerminate, 1);
    EXPECT_EQ(desktop.requests(),
              (std::vector<SystemRequest>{{SystemRequest::Kind::openURL, settings}, {SystemRequest::Kind::terminate, ""}}));

    EXPECT_EQ(CurrentApplication::bundleIdentifier(), "com.corvaline.Corvaline");
    EXPECT_EQ(Workspace::runningApplication(CurrentApplication::processIdentifier())->localizedName, "Corvaline");
    desktop.setOwnBundleIdentifier(std::nullopt);
    EXPECT_EQ(CurrentApplication::bundleIdentifier(), std::nullopt);
    EXPECT_EQ(Workspace::runningApplication(CurrentApplication::processIdentifier())->bundleIdentifier, std::nullopt);
    EXPECT_EQ(CurrentApplication::processIdentifier(), eventservices::currentProcessIdentifier());
}

TEST_F(WorkspaceTest, ScreensAreSetByTestsAndReportedToObservers) {
    EXPECT_EQ(Screens::mainDisplayBounds(), (Rect{{0, 0}, {1440, 900}}));
    int changes = 0;
    auto observation = Workspace::observeScreenParameters([&] { ++changes; });
    const Screen laptop{.frame = {{0, 0}, {1512, 982}}, .visibleFrame = {{0, 0}, {1512, 944}}, .backingScaleFactor = 2};
    const Screen external{.frame = {{1512, -200}, {1920, 1080}}, .visibleFrame = {{1512, -200}, {1920, 1055}}, .backingScaleFactor = 1};
    desktop.setScreens({laptop, external});
    executor.runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Screens::all(), (std::vector<Screen>{laptop, external}));
    EXPECT_EQ(Screens::main(), laptop);
    EXPECT_EQ(Screens::mainDisplayBounds(), (Rect{{0, 0}, {1512, 982}}));
    desktop.setScreens({});
    EXPECT_EQ(Screens::main(), std::nullopt);
    EXPECT_EQ(Screens::mainDisplayBounds(), std::nullopt);
}

TEST_F(WorkspaceTest, AccessibilityTrustIsOneAnswer) {
    desktop.setAccessibilityTrusted(false);
    EXPECT_FALSE(ax::isProcessTrusted({}));
    EXPECT_FALSE(eventservices::isProcessTrustedForAccessibility());
    desktop.reset();
    EXPECT_TRUE(ax::isProcessTrusted({}));
    EXPECT_TRUE(eventservices::isProcessTrustedForAccessibility());
}

// MARK: Global event monitors

class GlobalEventMonitorTest : public WorkspaceTest {
protected:
    struct Seen {
        EventType type;
        int64_t mouseEventNumber;
        bool operator==(const Seen&) const = default;
    };

    Observation monitor(uint64_t mask) {
        return GlobalEventMonitor::add(mask, [this](const Event& event) {
            seen.push_back(Seen{event.type(), event.integerField(EventField::mouseEventNumber)});
        });
    }

    std::vector<Seen> seen;
};

TEST_F(GlobalEventMonitorTest, ClicksDeliveredToAnotherApplicationReachTheMonitorWithTheirNumbers) {
    desktop.activate(launchMessages());
    auto pointer = monitor(GlobalEventMonitor::mask(EventType::leftMouseDown) |
                           GlobalEventMonitor::mask(EventType::rightMouseDown) |
                           GlobalEventMonitor::mask(EventType::leftMouseDragged) |
                           GlobalEventMonitor::mask(EventType::leftMouseUp));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {450, 300}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDragged, {460, 300}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseUp, {460, 300}));
    ASSERT_TRUE(SimulatedHIDSource::scroll({460, 300}, -3));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::rightMouseDown, {460, 300}));
    EXPECT_TRUE(seen.empty());  // on the main executor
    executor.runUntilIdle();
    ASSERT_EQ(seen.size(), 4u);
    const auto press = seen[0].mouseEventNumber;
    EXPECT_NE(press, 0);
    EXPECT_EQ(seen, (std::vector<Seen>{{EventType::leftMouseDown, press},
                                       {EventType::leftMouseDragged, press},
                                       {EventType::leftMouseUp, press},
                                       {EventType::rightMouseDown, press + 1}}));
}

TEST_F(GlobalEventMonitorTest, EventsThisProcessReceivesAreNotReported) {
    desktop.activate(CurrentApplication::processIdentifier());
    auto scrolls = monitor(GlobalEventMonitor::mask(EventType::scrollWheel));
    ASSERT_TRUE(SimulatedHIDSource::scroll({10, 10}, 2));
    desktop.activate(launchMessages());
    ASSERT_TRUE(SimulatedHIDSource::scroll({10, 10}, 2));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {10, 10}));
    executor.runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EventType::scrollWheel);
    scrolls.cancel();
    ASSERT_TRUE(SimulatedHIDSource::scroll({10, 10}, 2));
    executor.runUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace corvaline::desktop
