// The chat apps built on a web view (Slack, Claude) switch their web accessibility on the first
// time they are asked, so a later key asks nothing more about it. An app that keeps refusing is
// asked again on every key, since nothing else tells when it might switch on.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

struct ActivationCase {
    const char* name;
    const char* application;  // the world's app, or the app of `fixture`
    const char* fixture;      // an app launched beside the world's; absent: the world's own
    const char* model;
    const char16_t* draft;
    bool asksOnEveryKey;
};

size_t activationRequests(const AcceptanceDesk& desk, int32_t process) {
    size_t count = 0;
    for (const auto& request : desk.host()->requests()) {
        if (request.processIdentifier != process) continue;
        count += request.attribute == "AXEnhancedUserInterface" || request.attribute == "AXManualAccessibility" ? 1 : 0;
    }
    return count;
}

TEST(WebAccessibilityActivation, AnAppThatSwitchesOnIsNotAskedAgainAndOneThatRefusesIsAskedOnEveryKey) {
    const ActivationCase cases[] = {
        {"Slack", "Slack", nullptr, "slack.json", u"Thanks for the upd", false},
        {"Claude", "Claude", nullptr, "claude.json", u"What should I", false},
        {"Slack refusing", "Slack", "Accessibility/Slack/channel-compose-web-accessibility-refused.json", "slack.json",
         u"Thanks for the upd", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestExecutor executor;
        AcceptanceDesk desk(executor);
        desk.addModelScript(testCase.model);
        desk.loadWorld("default.json");
        const int32_t process = testCase.fixture ? desk.launch(testCase.fixture) : desk.process(testCase.application);
        desk.activate(process);
        desk.emptyFocusedField(process);
        ASSERT_TRUE(desk.start());
        desk.host()->clearRequests();
        ASSERT_TRUE(desk.type(testCase.draft));
        EXPECT_GT(activationRequests(desk, process), 0u) << "the first key switches it on";
        ASSERT_FALSE(desk.ghostText().empty()) << "the app is not served";

        for (const char16_t* key : {u"x", u"y"}) {
            desk.host()->clearRequests();
            ASSERT_TRUE(desk.type(key));
            EXPECT_EQ(activationRequests(desk, process) > 0, testCase.asksOnEveryKey)
                << activationRequests(desk, process) << " requests about web accessibility for a later key";
        }
    }
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::acceptance
