#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"

#include "Accessibility/AXErrorName.h"
#include "Tests/Accessibility/SimulatedApplicationTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr float timeout = 0.3f;
constexpr std::string_view enhanced = "AXEnhancedUserInterface";
constexpr std::string_view manual = "AXManualAccessibility";

struct Step {
    std::optional<bool> value;
    int64_t error = 0;
};

AXHostAccessibilityBridgeAttributeReport report(std::string_view attribute, Step before,
                                                std::optional<bool> isSettable, int64_t settableError,
                                                std::optional<int64_t> setError, Step after) {
    return AXHostAccessibilityBridgeAttributeReport{
        .attributeName = std::string(attribute),
        .beforeValue = before.value,
        .beforeReadErrorCode = before.error,
        .beforeReadErrorName = axErrorName(before.error),
        .isSettable = isSettable,
        .settableErrorCode = settableError,
        .settableErrorName = axErrorName(settableError),
        .setErrorCode = setError,
        .setErrorName = setError ? std::optional(axErrorName(*setError)) : std::nullopt,
        .afterValue = after.value,
        .afterReadErrorCode = after.error,
        .afterReadErrorName = axErrorName(after.error),
    };
}

class BridgeActivatorTest : public testing::SimulatedApplicationTest {
protected:
    BridgeActivatorTest() : SimulatedApplicationTest("Chrome/chromium-browser-dark.json") {}

    void change(const std::function<void(ax::SimulatedElement&)>& edit) {
        host->modifyElement(processIdentifier, "application", edit);
    }
    AXUIElement application() const { return ax::Element::application(processIdentifier); }

    LiveAXHostAccessibilityBridgeActivator activator;
};

struct ActivationCase {
    const char* name;
    std::function<void(ax::SimulatedElement&)> host;
    bool forceSet;
    std::vector<AXHostAccessibilityBridgeAttributeReport> expected;
    bool isEnabled;
    bool didEnable;
};

TEST_F(BridgeActivatorTest, ReportsEveryStepOfBothAttributes) {
    const auto on = ax::Answer::of(ax::Value::boolean(true));
    const ActivationCase cases[] = {
        {"a dark host switches on",
         [](auto&) {},
         false,
         {report(enhanced, {false, 0}, true, 0, 0, {true, 0}),
          report(manual, {std::nullopt, ax::attributeUnsupported}, true, 0, 0, {true, 0})},
         true,
         true},
        {"already on: nothing set, both read again",
         [&](auto& e) { e.attributes.insert_or_assign(std::string(enhanced), on);
                        e.attributes.insert_or_assign(std::string(manual), on); },
         false,
         {report(enhanced, {true, 0}, true, 0, std::nullopt, {true, 0}),
          report(manual, {true, 0}, true, 0, std::nullopt, {true, 0})},
         true,
         false},
        {"already on and forced: both set",
         [&](auto& e) { e.attributes.insert_or_assign(std::string(enhanced), on);
                        e.attributes.insert_or_assign(std::string(manual), on); },
         true,
         {report(enhanced, {true, 0}, true, 0, 0, {true, 0}), report(manual, {true, 0}, true, 0, 0, {true, 0})},
         true,
         false},
        {"a non-zero number counts as on",
         [](auto& e) { e.attributes.insert_or_assign(std::string(enhanced), ax::Answer::of(ax::Value::integer(2))); },
         false,
         {report(enhanced, {true, 0}, true, 0, std::nullopt, {true, 0}),
          report(manual, {std::nullopt, ax::attributeUnsupported}, true, 0, 0, {true, 0})},
         true,
         false},
        {"unsettable by its own word, yet switched on by the set",
         [](auto& e) { e.settable.erase(std::string(enhanced));
                       e.scriptedSets[std::string(enhanced)] = {ax::SimulatedSetAnswer{}}; },
         false,
         {report(enhanced, {false, 0}, false, 0, 0, {true, 0}),
          report(manual, {std::nullopt, ax::attributeUnsupported}, true, 0, 0, {true, 0})},
         true,
         true},
        {"unsettable and refusing: the set's error is kept",
         [](auto& e) { e.settable.erase(std::string(enhanced)); },
         false,
         {report(enhanced, {false, 0}, false, 0, ax::attributeUnsupported, {false, 0}),
          report(manual, {std::nullopt, ax::attributeUnsupported}, true, 0, 0, {true, 0})},
         false,
         false},
        {"without the attribute only the manual switch reads on",
         [](auto& e) { e.settable.erase(std::string(enhanced)); e.attributes.erase(std::string(enhanced)); },
         false,
         {report(enhanced, {std::nullopt, ax::attributeUnsupported}, std::nullopt, ax::attributeUnsupported,
                 ax::attributeUnsupported, {std::nullopt, ax::attributeUnsupported}),
          report(manual, {std::nullopt, ax::attributeUnsupported}, true, 0, 0, {true, 0})},
         false,
         false},
        {"a set that fails but takes effect is judged by the read-back",
         [](auto& e) { e.scriptedSets[std::string(enhanced)] = {ax::SimulatedSetAnswer{.error = ax::cannotComplete}}; },
         false,
         {report(enhanced, {false, 0}, true, 0, ax::cannotComplete, {true, 0}),
          report(manual, {std::nullopt, ax::attributeUnsupported}, true, 0, 0, {true, 0})},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->terminate(processIdentifier);
        processIdentifier = host->loadApplication(testing::accessibilityFixture("Chrome/chromium-browser-dark.json"));
        change(c.host);
        host->clearRequests();

        const auto activation = activator.activateChromiumAccessibility(application(), timeout, c.forceSet);
        EXPECT_EQ(activation.attributeReports, c.expected);
        EXPECT_EQ(activation.isEnabled(), c.isEnabled);
        EXPECT_EQ(activation.didEnableEnhancedUserInterface(), c.didEnable);

        size_t sets = 0;
        for (const auto& attribute : c.expected) {
            sets += attribute.setErrorCode ? 1 : 0;
        }
        const auto requests = host->requests();
        EXPECT_EQ(requests.size(), 6 + sets);
        for (const auto& request : requests) {
            EXPECT_EQ(request.timeoutSeconds, timeout);
        }
    }
}

TEST_F(BridgeActivatorTest, AHostThatNeedsASecondSetSwitchesOnAtTheSecondActivation) {
    change([](auto& e) {
        e.scriptedSets[std::string(enhanced)] = {ax::SimulatedSetAnswer{.error = ax::success, .applies = false}};
    });
    const auto first = activator.activateChromiumAccessibility(application(), timeout, false);
    EXPECT_EQ(first.attributeReports[0], report(enhanced, {false, 0}, true, 0, 0, {false, 0}));
    EXPECT_FALSE(first.isEnabled());
    // The manual switch turned on, which does not count.
    EXPECT_EQ(first.attributeReports[1].afterValue, true);

    const auto second = activator.activateChromiumAccessibility(application(), timeout, false);
    EXPECT_EQ(second.attributeReports[0], report(enhanced, {false, 0}, true, 0, 0, {true, 0}));
    EXPECT_EQ(second.attributeReports[1], report(manual, {true, 0}, true, 0, std::nullopt, {true, 0}));
    EXPECT_TRUE(second.isEnabled());
    EXPECT_TRUE(second.didEnableEnhancedUserInterface());
}

TEST(BridgeActivationReport, JudgesOnTheEnhancedUserInterfaceAlone) {
    const auto with = [](std::optional<bool> before, std::optional<bool> after) {
        return report(enhanced, {before, 0}, true, 0, 0, {after, 0});
    };
    const auto manualOn = report(manual, {true, 0}, true, 0, std::nullopt, {true, 0});
    const std::tuple<AXHostAccessibilityBridgeActivationReport, bool, bool> cases[] = {
        {{{with(std::nullopt, true), manualOn}}, true, true},
        {{{with(false, true), manualOn}}, true, true},
        {{{with(true, true), manualOn}}, true, false},
        {{{with(true, false)}}, true, false},
        {{{with(false, false), manualOn}}, false, false},
        {{{with(std::nullopt, std::nullopt), manualOn}}, false, false},
        {{{manualOn}}, false, false},
        {{}, false, false},
    };
    for (const auto& [activation, isEnabled, didEnable] : cases) {
        EXPECT_EQ(activation.isEnabled(), isEnabled);
        EXPECT_EQ(activation.didEnableEnhancedUserInterface(), didEnable);
    }
}

TEST_F(BridgeActivatorTest, EnsureAsksNothingMoreOnceOn) {
    host->setAttribute(processIdentifier, "application", std::string(enhanced), ax::Answer::of(ax::Value::boolean(true)));
    const auto ensured = activator.ensureChromiumEnhancedUserInterface(application(), 0.5f, 2.0f);
    EXPECT_EQ(ensured, (AXEnhancedUserInterfaceActivationReport{.beforeValue = true, .beforeReadErrorCode = 0}));
    EXPECT_TRUE(ensured.isEnabled());
    EXPECT_FALSE(ensured.didEnable());
    EXPECT_FALSE(ensured.setWasAttempted());
    EXPECT_FALSE(ensured.verificationReadWasAttempted());
    EXPECT_EQ(host->requests().size(), 1u);
}

TEST_F(BridgeActivatorTest, EnsureSetsWithTheActivationTimeoutAndVerifiesWithTheReadTimeout) {
    const auto ensured = activator.ensureChromiumEnhancedUserInterface(application(), 0.5f, 2.0f);
    EXPECT_EQ(ensured, (AXEnhancedUserInterfaceActivationReport{
                           .beforeValue = false,
                           .beforeReadErrorCode = 0,
                           .setErrorCode = 0,
                           .afterValue = true,
                           .afterReadErrorCode = 0,
                       }));
    EXPECT_TRUE(ensured.didEnable());
    std::vector<std::pair<ax::SimulatedRequestKind, float>> seen;
    for (const auto& request : host->requests()) {
        EXPECT_EQ(request.attribute, enhanced);
        seen.emplace_back(request.kind, request.timeoutSeconds);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<ax::SimulatedRequestKind, float>>{
                        {ax::SimulatedRequestKind::copyValue, 0.5f},
                        {ax::SimulatedRequestKind::setValue, 2.0f},
                        {ax::SimulatedRequestKind::copyValue, 0.5f},
                    }));
}

TEST_F(BridgeActivatorTest, EnsureReportsAFailedSetAndAFailedVerification) {
    change([](auto& e) {
        e.scriptedSets[std::string(enhanced)] = {ax::SimulatedSetAnswer{.error = ax::cannotComplete, .applies = false}};
        e.invalidAfterRequests = 2;  // the host goes away after the set
    });
    const auto ensured = activator.ensureChromiumEnhancedUserInterface(application(), 0.5f, 2.0f);
    EXPECT_EQ(ensured, (AXEnhancedUserInterfaceActivationReport{
                           .beforeValue = false,
                           .beforeReadErrorCode = 0,
                           .setErrorCode = ax::cannotComplete,
                           .afterValue = std::nullopt,
                           .afterReadErrorCode = ax::invalidElement,
                       }));
    EXPECT_TRUE(ensured.setWasAttempted());
    EXPECT_TRUE(ensured.verificationReadWasAttempted());
    EXPECT_FALSE(ensured.isEnabled());
}

}  // namespace
}  // namespace corvaline
