#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <gtest/gtest.h>

namespace corvaline::ax {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t pid = 710;

// A web-view application that builds its page's tree only for assistive clients.
constexpr std::string_view darkWebView = R"({
  "application": {"processIdentifier": 710, "bundleIdentifier": "org.example.webview", "name": "Web View"},
  "root": {
    "id": "application",
    "attributes": {"AXRole": "AXApplication", "AXEnhancedUserInterface": false,
                   "AXFocusedUIElement": {"element": "field"}, "AXFocusedWindow": {"element": "window"}},
    "settable": ["AXEnhancedUserInterface"],
    "children": [
      {"id": "window", "attributes": {"AXRole": "AXWindow"}, "children": [
        {"id": "toolbar", "attributes": {"AXRole": "AXToolbar"}},
        {"id": "page", "revealedBy": "AXEnhancedUserInterface", "attributes": {"AXRole": "AXWebArea"}, "children": [
          {"id": "field", "attributes": {"AXRole": "AXTextArea"}}
        ]}
      ]}
    ]
  }
})";

class SimulatedRevealedTreeTest : public ::testing::Test {
protected:
    SimulatedRevealedTreeTest() { host->loadApplicationFromJSON(darkWebView); }

    size_t windowChildCount() const {
        const auto answer = copyAttributeValue(host->element(pid, "window"), "AXChildren");
        return answer.value && answer.value->asList() ? answer.value->asList()->size() : 0;
    }

    std::shared_ptr<SimulatedAccessibilityHost> host = SimulatedAccessibilityHost::make();
    SimulatedAccessibilityHost::Installation installation{host};
};

TEST_F(SimulatedRevealedTreeTest, ThePageAppearsOnlyOnceTheSwitchIsOn) {
    const auto application = Element::application(pid);
    const auto field = host->element(pid, "field");
    EXPECT_EQ(windowChildCount(), 1u);
    EXPECT_EQ(copyAttributeValue(application, "AXFocusedUIElement"), Answer::failing(noValue));
    EXPECT_EQ(copyAttributeValue(field, "AXRole"), Answer::failing(invalidElement));
    EXPECT_EQ(processIdentifier(field).error, invalidElement);

    ASSERT_EQ(setAttributeValue(application, "AXEnhancedUserInterface", Value::boolean(true)), success);
    EXPECT_EQ(windowChildCount(), 2u);
    EXPECT_EQ(copyAttributeValue(application, "AXFocusedUIElement"), Answer::of(Value::element(field)));
    EXPECT_EQ(copyAttributeValue(field, "AXRole"), Answer::of(Value::string("AXTextArea")));
    EXPECT_EQ(processIdentifier(field), (ProcessIdentifierAnswer{success, pid}));
}

TEST_F(SimulatedRevealedTreeTest, AProcessIdentifierReadFailsOnlyForAnElementThatIsGone) {
    const auto window = host->element(pid, "window");
    host->clearRequests();
    EXPECT_EQ(processIdentifier(window), (ProcessIdentifierAnswer{success, pid}));
    EXPECT_TRUE(host->requests().empty());

    host->modifyElement(pid, "window", [](SimulatedElement& element) { element.invalidAfterRequests = 0; });
    EXPECT_EQ(processIdentifier(window).error, invalidElement);
    host->terminate(pid);
    EXPECT_EQ(processIdentifier(Element::application(pid)).error, invalidElement);
}

}  // namespace
}  // namespace corvaline::ax
