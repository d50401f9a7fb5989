// A person moving between apps with suggestions on screen: each switch takes the previous
// app's ghost text down, resets its adapter and reads the new app's field; nothing one app
// suggested is shown in, or typed into, another.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

constexpr uint16_t tabKey = 48;

struct App {
    const char* name;  // in the world
    const char* model;
    const char* runtimeAdapterID;
    const char16_t* draft;
    const char* ghostText;
    int32_t process = 0;
    std::string fieldId{};
};

class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.loadWorld("chat-mail-and-docs.json");
        for (App* app : {&slack, &teams, &gmail}) {
            desk.addModelScript(app->model);
            app->process = desk.process(app->name);
            desk.emptyFocusedField(app->process);
            app->fieldId = desk.focusedField(app->process)->elementId;
        }
        desk.activate(slack.process);
        ASSERT_TRUE(desk.start()) << "input never ran";
    }

    std::string field(const App& app) const {
        const auto focused = desk.focusedField(app.process);
        return focused ? focused->text : std::string("<no field>");
    }

    // The app's draft typed with its suggestion on screen.
    void typeDraft(const App& app) {
        ASSERT_TRUE(desk.type(app.draft));
        ASSERT_EQ(desk.ghostText(), app.ghostText);
        ASSERT_TRUE(desk.graph().gate->isPublisherActive(app.runtimeAdapterID));
    }

    // Brings `to` to the front while `from` shows its suggestion.
    void switchApp(const App& from, const App& to) {
        const auto shown = desk.visiblePanel();
        ASSERT_TRUE(shown) << "no suggestion before the switch";
        desk.host()->clearRequests();
        desk.activate(to.process);
        ASSERT_TRUE(desk.settle());
        const auto orderings = desk.desktop().panelOrderings();
        EXPECT_TRUE(std::find(orderings.begin(), orderings.end(),
                              desktop::PanelOrdering{.panel = shown->identifier, .front = false}) != orderings.end())
            << "the previous panel was ordered out";
        for (const auto& panel : desk.desktop().visiblePanels()) {
            EXPECT_NE(panel.content.text, from.ghostText) << "the previous suggestion stays on screen";
        }
        EXPECT_FALSE(desk.graph().gate->isPublisherActive(from.runtimeAdapterID));
        EXPECT_FALSE(desk.graph().gate->hasVisibleAcceptance(from.process));
        EXPECT_GT(desk.requestCount(to.process, to.fieldId), 0u) << "the new field was read";
    }

    template <class Adapter>
    std::optional<SuggestionSurfaceState> proofOf(const App& app) {
        const auto adapter = std::dynamic_pointer_cast<Adapter>(desk.graph().adapter(app.runtimeAdapterID));
        return adapter ? adapter->engine()->currentSurfaceProof() : std::nullopt;
    }

    TestExecutor executor;
    AcceptanceDesk desk{executor};
    App slack{"Slack", "slack.json", "slack.nativeMac", u"Thanks for the upd", "ate on the build"};
    App teams{"Teams", "teams.json", "teams.nativeMac", u"Looks good", " to me"};
    App gmail{"Google Chrome", "gmail-chrome.json", "gmail.chrome.browser", u"Sounds good", " to me"};
};

TEST_F(RoutingTest, EachSwitchClearsThePreviousAppAndReadsTheNextOne) {
    typeDraft(slack);
    ASSERT_TRUE(proofOf<NativeAppRuntimeAdapter>(slack));

    switchApp(slack, teams);
    EXPECT_FALSE(proofOf<NativeAppRuntimeAdapter>(slack)) << "Slack's adapter was reset";
    EXPECT_FALSE(desk.visiblePanel()) << "Teams' empty field has no suggestion";
    // Tab in Teams is Teams' own key: Slack's suggestion is not typed anywhere.
    ASSERT_TRUE(desk.press(tabKey, 0, u"\t"));
    EXPECT_EQ(field(teams), "\t");
    EXPECT_EQ(field(slack), "Thanks for the upd");
    desk.emptyFocusedField(teams.process);

    typeDraft(teams);
    switchApp(teams, gmail);
    EXPECT_FALSE(proofOf<NativeAppRuntimeAdapter>(teams)) << "Teams' adapter was reset";

    typeDraft(gmail);
    switchApp(gmail, slack);
    // Slack's field is read anew and its own suggestion comes back; Tab types it into Slack only.
    EXPECT_EQ(desk.ghostText(), slack.ghostText);
    ASSERT_TRUE(desk.press(tabKey, 0, u"\t"));
    EXPECT_EQ(field(slack), "Thanks for the update");
    EXPECT_EQ(field(gmail), "Sounds good");
    EXPECT_EQ(field(teams), "Looks good");
    EXPECT_EQ(desk.graph().appState->suggestionsAccepted().value(), 1);
}

// Gmail, then Google Docs in the same Chrome (a tab switch), then back to Slack.
TEST_F(RoutingTest, ATabSwitchInChromeMovesFromGmailToGoogleDocs) {
    App docs{"Google Chrome", "google-docs-chrome.json", "googleDocs.chrome", u" and the slides", " by Friday"};
    desk.addModelScript(docs.model);
    desk.activate(gmail.process);
    ASSERT_TRUE(desk.settle());
    typeDraft(gmail);
    const uint64_t gmailPanel = desk.visiblePanel()->identifier;

    // The tab switch, then the person clicks at the end of the document: the click is what the
    // browser's next route is observed from.
    ASSERT_TRUE(desk.selectPage("Google Chrome", 1));
    docs.process = gmail.process;
    docs.fieldId = desk.focusedField(docs.process)->elementId;
    const auto caret = desk.host()->storedAttribute(docs.process, "caret", "AXPosition");
    ASSERT_TRUE(caret && caret->value && caret->value->unpackPoint());
    ASSERT_TRUE(desk.click(caret->value->unpackPoint()->x, caret->value->unpackPoint()->y + 8));
    ASSERT_TRUE(desk.settle());
    const auto orderings = desk.desktop().panelOrderings();
    EXPECT_TRUE(std::find(orderings.begin(), orderings.end(), desktop::PanelOrdering{.panel = gmailPanel, .front = false}) !=
                orderings.end());
    typeDraft(docs);
    EXPECT_FALSE(desk.graph().gate->isPublisherActive(gmail.runtimeAdapterID));

    switchApp(docs, slack);
    EXPECT_FALSE(desk.visiblePanel()) << "Slack's empty field has no suggestion";
    // Tab in Slack is Slack's own key: the document's suggestion is typed nowhere.
    const std::string document = desk.focusedField(docs.process)->text;
    ASSERT_TRUE(desk.press(tabKey, 0, u"\t"));
    EXPECT_EQ(field(slack), "\t");
    EXPECT_EQ(desk.focusedField(docs.process)->text, document);
}

// The OpenAI desktop app shows the ChatGPT composer and a Codex task in one process: moving from
// one to the other hands the keys from the ChatGPT adapter to the Codex one.
class OpenAIDesktopRoutingTest : public RoutingTest {
protected:
    void SetUp() override {
        desk.loadWorld("default.json");
        ASSERT_TRUE(desk.start()) << "input never ran";
    }
};

TEST_F(OpenAIDesktopRoutingTest, TheCodexTaskTakesTheKeysFromTheChatGPTComposer) {
    App chatGPT{"ChatGPT", "chatgpt.json", "chatgpt.unifiedDesktop.nativeMac", u"What should I", " pack for the trip"};
    App codex{"ChatGPT", "codex.json", "codex.nativeMac", u"Add a test", " for the parser"};
    for (const App* app : {&chatGPT, &codex}) desk.addModelScript(app->model);
    chatGPT.process = codex.process = desk.process("ChatGPT");
    desk.emptyFocusedField(chatGPT.process);
    desk.activate(chatGPT.process);
    ASSERT_TRUE(desk.settle());
    typeDraft(chatGPT);
    const uint64_t chatGPTPanel = desk.visiblePanel()->identifier;

    // The app shows the task; the person clicks into its composer.
    ASSERT_TRUE(desk.selectPage("ChatGPT", 1));
    desk.emptyFocusedField(codex.process);
    const auto composer = desk.focusedField(codex.process);
    ASSERT_TRUE(composer && composer->caret);
    ASSERT_TRUE(desk.click(composer->caret->origin.x, composer->caret->origin.y + composer->caret->size.height / 2));
    typeDraft(codex);
    EXPECT_FALSE(desk.graph().gate->isPublisherActive(chatGPT.runtimeAdapterID));
    const auto orderings = desk.desktop().panelOrderings();
    EXPECT_TRUE(std::find(orderings.begin(), orderings.end(), desktop::PanelOrdering{.panel = chatGPTPanel, .front = false}) !=
                orderings.end())
        << "ChatGPT's ghost text was taken down";
    ASSERT_TRUE(desk.press(tabKey, 0, u"\t"));
    EXPECT_EQ(field(codex), "Add a test for");
}

}  // namespace
}  // namespace corvaline::acceptance
