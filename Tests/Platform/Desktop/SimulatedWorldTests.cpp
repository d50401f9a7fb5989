#include "Tests/Platform/Desktop/DesktopTestSupport.h"

#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string webAreaURL(int32_t process) {
    std::string url;
    SimulatedDesktop::shared().accessibility()->modifyElements(process, [&](ax::SimulatedElement& element) {
        const auto role = element.attributes.find("AXRole");
        if (role == element.attributes.end() || !role->second.value || !role->second.value->asString() ||
            *role->second.value->asString() != "AXWebArea") {
            return;
        }
        const auto found = element.attributes.find("AXURL");
        if (url.empty() && found != element.attributes.end() && found->second.value && found->second.value->asURL()) {
            url = *found->second.value->asURL();
        }
    });
    return url;
}

class SimulatedWorldTest : public testing::DesktopTest {
protected:
    ~SimulatedWorldTest() override {
        eventservices::SimulatedEventHost::shared().reset();
        std::filesystem::remove_all(directory);
    }

    // A world file beside the fixtures' directory, so that its fixture paths read as in the real ones.
    std::filesystem::path write(const std::string& json, const std::string& name = "world.json") {
        const auto file = directory / name;
        std::ofstream(file) << json;
        return file;
    }

    std::filesystem::path directory = [] {
        auto made = std::filesystem::temp_directory_path() /
                    ("corvaline-worlds-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(made);
        return made;
    }();
    std::string fixtures = std::string(CORVALINE_FIXTURES_DIR) + "/Accessibility/";
};

TEST_F(SimulatedWorldTest, TheDefaultWorldRunsOneApplicationPerSupportedAppWithSlackInFront) {
    const auto world = SimulatedWorld::load(SimulatedWorld::defaultFile());
    std::vector<std::string> names;
    for (const auto& application : world->applications()) names.push_back(application.name);
    EXPECT_THAT(names, ElementsAre("Slack", "Teams", "Messages", "Notes", "WhatsApp", "Outlook", "ChatGPT", "Claude",
                                   "Google Chrome", "Safari"));
    for (const auto& application : world->applications()) {
        EXPECT_TRUE(Workspace::runningApplication(application.processIdentifier)) << application.name;
        EXPECT_TRUE(desktop.focusedField(application.processIdentifier)) << application.name << " has no focused field";
    }
    for (const char* browser : {"Google Chrome", "Safari"}) {
        const auto* application = world->application(*world->processNamed(browser));
        ASSERT_NE(application, nullptr);
        std::vector<std::string> tabs;
        for (const auto& page : application->pages) tabs.push_back(page.title);
        EXPECT_THAT(tabs, ElementsAre("ChatGPT", "Gmail", "Google Docs")) << browser;
    }
    EXPECT_EQ(Workspace::runningApplication(*world->processNamed("Google Chrome"))->bundleIdentifier, "com.google.Chrome");

    const auto slack = *world->processNamed("Slack");
    EXPECT_EQ(world->frontProcess(), slack);
    EXPECT_EQ(Workspace::frontmostApplication()->processIdentifier, slack);
    EXPECT_EQ(eventservices::SimulatedInputSystem::shared().frontProcess(), slack);
    EXPECT_EQ(Screens::main()->visibleFrame, (Rect{{0, 0}, {1440, 875}}));

    // Keys from the HID source reach the front application's field.
    ASSERT_TRUE(eventservices::SimulatedHIDSource::typeText(u"ate"));
    EXPECT_EQ(desktop.focusedField(slack)->text, "Thanks for the update");
}

TEST_F(SimulatedWorldTest, TheFileSetsScreenPermissionsAndPasteboard) {
    const auto world = SimulatedWorld::load(write(R"({
        "screen": {"size": [1280, 800], "menuBarHeight": 30, "scale": 2},
        "permissions": {"accessibility": false, "listenEvents": false, "postEvents": true},
        "pasteboard": "copied earlier",
        "applications": [{"fixture": ")" + fixtures +
                                                  R"(Messages/conversation.json"}]})"));
    EXPECT_EQ(Screens::main(), (Screen{.frame = Rect{{0, 0}, {1280, 800}}, .visibleFrame = Rect{{0, 0}, {1280, 770}}, .backingScaleFactor = 2}));
    EXPECT_FALSE(eventservices::isProcessTrustedForAccessibility());
    EXPECT_FALSE(eventservices::preflightListenEventAccess());
    EXPECT_TRUE(eventservices::preflightPostEventAccess());
    EXPECT_EQ(Pasteboard::general()->string(), "copied earlier");
    // Without "front" nothing is in front; the fixture's own process and name stand.
    EXPECT_EQ(world->frontProcess(), std::nullopt);
    EXPECT_EQ(Workspace::frontmostApplication(), std::nullopt);
    EXPECT_EQ(world->processNamed("Messages"), 5201);
}

TEST_F(SimulatedWorldTest, SelectingAPageReplacesTheTreeAndKeepsTheFieldsOfThePageLeftBehind) {
    const auto world = SimulatedWorld::load(SimulatedWorld::defaultFile());
    const auto chrome = *world->processNamed("Google Chrome");
    EXPECT_THAT(webAreaURL(chrome), HasSubstr("chatgpt.com"));
    desktop.activate(chrome);
    ASSERT_TRUE(eventservices::SimulatedHIDSource::typeText(u" do"));
    const auto typed = desktop.focusedField(chrome);
    const auto before = desktop.accessibility()->applicationElement(chrome);

    ASSERT_TRUE(world->selectPage(chrome, 1));
    EXPECT_EQ(world->application(chrome)->selectedPage, 1u);
    EXPECT_THAT(webAreaURL(chrome), HasSubstr("mail.google.com"));
    EXPECT_EQ(desktop.focusedField(chrome)->text, "Sounds good");
    EXPECT_EQ(Workspace::frontmostApplication()->processIdentifier, chrome);
    EXPECT_EQ(Workspace::runningApplication(chrome)->bundleIdentifier, "com.google.Chrome");
    // The new tree answers under the same process; the application element is a new one.
    EXPECT_EQ(ax::copyAttributeValue(desktop.accessibility()->applicationElement(chrome), "AXRole").value,
              ax::Value::string("AXApplication"));
    EXPECT_FALSE(before == desktop.accessibility()->applicationElement(chrome));

    ASSERT_TRUE(world->selectPage(chrome, 0));
    EXPECT_EQ(desktop.focusedField(chrome), typed);
    EXPECT_FALSE(world->selectPage(chrome, 3));
    EXPECT_FALSE(world->selectPage(4242, 0));
    EXPECT_EQ(world->application(chrome)->selectedPage, 0u);
}

TEST_F(SimulatedWorldTest, MalformedWorldsFailWithTheFilesName) {
    const std::string slack = "\"" + fixtures + "Slack/channel-compose.json\"";
    const std::string notes = "\"" + fixtures + "Notes/focused-note.json\"";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"applicatons": []})", "unknown key \"applicatons\""},
        {R"({"applications": [{"fixture": "missing.json"}]})", "missing.json: cannot be read"},
        {R"({"applications": [{"fixture": )" + slack + R"(, "pages": []}]})", "either \"fixture\" or \"pages\""},
        {R"({"applications": [{"fixture": )" + slack + R"(}, {"fixture": )" + slack + R"(, "name": "Other"}]})",
         "process 6301 is taken"},
        {R"({"applications": [{"fixture": )" + slack + R"(, "processIdentifier": 1}, {"fixture": )" + notes +
             R"(, "processIdentifier": 2, "name": "Slack"}]})",
         "the name \"Slack\" is taken"},
        {R"({"applications": [{"pages": [{"fixture": )" + slack + R"(}], "selectedPage": 1}]})", "names no page"},
        {R"({"front": "Teams", "applications": [{"fixture": )" + slack + R"(}]})", "no application named \"Teams\""},
        {R"({"screen": {"size": [0, 900]}})", "positive width and height"},
        {R"({"permissions": {"accessibility": "yes"}})", "wrong type"},
        // A number is checked for its kind and range before it is converted.
        {R"({"applications": [{"fixture": )" + slack + R"(, "processIdentifier": 1e99}]})",
         "\"processIdentifier\" needs a whole number"},
        {R"({"applications": [{"fixture": )" + slack + R"(, "processIdentifier": 4294967296}]})",
         "\"processIdentifier\" needs a whole number"},
        {R"({"applications": [{"fixture": )" + slack + R"(, "selectedPage": -1}]})", "\"selectedPage\" needs a whole number"},
        {R"({"applications": [{"fixture": )" + slack + R"(, "selectedPage": 0.5}]})", "\"selectedPage\" needs a whole number"},
        {R"({"applications": [{"fixture": )" + slack + R"(, "selectedPage": 1e30}]})", "\"selectedPage\" needs a whole number"},
        {R"({"applications": [{"fixture": ")" +
             write(R"({"application": {"processIdentifier": 1e99, "name": "Big"}})", "big.json").string() + R"("}]})",
         "big.json: the application has no process identifier"},
        {"{", "world.json"},
    };
    for (const auto& [json, expected] : cases) {
        try {
            SimulatedWorld::load(write(json));
            ADD_FAILURE() << "loaded " << json;
        } catch (const SimulatedWorldError& error) {
            EXPECT_THAT(error.what(), HasSubstr("world.json")) << json;
            EXPECT_THAT(error.what(), HasSubstr(expected)) << json;
        }
    }
}

TEST_F(SimulatedWorldTest, TheVariableChoosesTheWorld) {
    unsetenv("CORVALINE_SIMULATED_WORLD");
    EXPECT_EQ(SimulatedWorld::chosenFile(), SimulatedWorld::defaultFile());
    EXPECT_TRUE(std::filesystem::exists(SimulatedWorld::defaultFile()));
    setenv("CORVALINE_SIMULATED_WORLD", "/tmp/elsewhere.json", 1);
    EXPECT_EQ(SimulatedWorld::chosenFile(), "/tmp/elsewhere.json");
    unsetenv("CORVALINE_SIMULATED_WORLD");
}

}  // namespace
}  // namespace corvaline::desktop
