// The n-gram engine itself behind the whole application: what it predicts is its own, so only
// that a suggestion is shown at the caret and Tab types its first unit.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

TEST(RealEngineAcceptance, SlackGetsTheEnginesOwnSuggestionAndTabTypesIt) {
    TestExecutor executor;
    AcceptanceDesk desk(executor, AcceptanceDesk::Engine::real);
    desk.loadWorld("default.json");
    const int32_t slack = desk.process("Slack");
    desk.emptyFocusedField(slack);
    ASSERT_TRUE(desk.start()) << "input never ran";

    ASSERT_TRUE(desk.type(u"Thanks for the upd"));
    const std::string shown = desk.ghostText();
    ASSERT_FALSE(shown.empty()) << "no ghost text";
    ASSERT_TRUE(desk.press(48, 0, u"\t"));
    const std::string field = desk.focusedField(slack)->text;
    EXPECT_GT(field.size(), std::string("Thanks for the upd").size());
    EXPECT_TRUE(field.starts_with("Thanks for the upd")) << field;
    EXPECT_TRUE(shown.starts_with(field.substr(std::string("Thanks for the upd").size()))) << field << " / " << shown;
    EXPECT_EQ(desk.graph().appState->suggestionsAccepted().value(), 1);
}

// A word the other person just wrote is finished from the conversation on screen, which the
// engine's own counts would not offer.
TEST(RealEngineAcceptance, AWordOfTheConversationOnScreenIsFinished) {
    struct Case {
        const char* application;
        const char16_t* draft;
        const char* ghostText;
    };
    for (const auto& [application, draft, ghostText] : {
             Case{"Slack", u"Is the changel", "og"},
             Case{"Messages", u"The noo", "dle"},
         }) {
        SCOPED_TRACE(application);
        TestExecutor executor;
        AcceptanceDesk desk(executor, AcceptanceDesk::Engine::real);
        desk.loadWorld("default.json");
        const int32_t process = desk.process(application);
        desk.activate(process);
        desk.emptyFocusedField(process);
        ASSERT_TRUE(desk.start()) << "input never ran";
        ASSERT_TRUE(desk.type(draft));
        EXPECT_EQ(desk.ghostText(), ghostText) << desk.focusedField(process)->text;
    }
}

}  // namespace
}  // namespace corvaline::acceptance
