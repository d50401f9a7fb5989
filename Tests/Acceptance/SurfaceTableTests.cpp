// Every supported surface as a person meets it: the app's fixture in front, a draft typed
// through the HID source, the ghost text at the caret, and Tab typing its first unit, through
// the application's own graph and start road. The hot roads' accessibility requests per key are
// part of each row, so a regression in what a keystroke costs shows here.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace corvaline::acceptance {
namespace {

constexpr uint16_t tabKey = 48;

struct SurfaceRow {
    const char* name;
    const char* world;  // under Worlds/
    const char* application;  // the world's name for the app
    size_t page;  // the app's page (a browser's tab, a view of the app)
    const char* model;  // the model script, under Models/
    const char* runtimeAdapterID;
    // The field's text before typing (its caret at `initialCaret`), then the draft typed.
    const char* initialText;
    int64_t initialCaret;
    const char16_t* draft;
    const char* ghostText;
    const char* acceptedUnit;  // what Tab types at the caret
    // The width of the caret rectangle the app reports: the panel starts at its right edge.
    double caretWidth;
    // Requests of one typed key that continues the suggestion: before its coalesced refresh
    // (none) and in all, with the refresh.
    size_t requestsPerAbsorbedKey;
};

std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) out.push_back(static_cast<char>(unit));  // the drafts are ASCII
    return out;
}

void PrintTo(const SurfaceRow& row, std::ostream* out) { *out << row.name; }

class SurfaceRowTest : public ::testing::TestWithParam<SurfaceRow> {
protected:
    void SetUp() override {
        const SurfaceRow& row = GetParam();
        desk.addModelScript(row.model);
        desk.loadWorld(row.world);
        process = desk.process(row.application);
        if (row.page != 0) {
            ASSERT_TRUE(desk.selectPage(row.application, row.page));
        }
        desk.activate(process);
        desk.host()->modifyElements(process, [&](ax::SimulatedElement& element) {
            auto* field = ax::SimulatedTextField::of(element);
            if (field && field->focused()) field->setText(row.initialText, ax::Range{row.initialCaret, 0});
        });
        ASSERT_TRUE(desk.start()) << "input never ran";
    }

    std::string field() const {
        const auto focused = desk.focusedField(process);
        return focused ? focused->text : std::string("<no field>");
    }

    TestExecutor executor;
    AcceptanceDesk desk{executor};
    int32_t process = 0;
};

TEST_P(SurfaceRowTest, TheDraftGetsItsGhostTextAtTheCaretAndTabTypesTheFirstUnit) {
    const SurfaceRow& row = GetParam();
    const std::string initial = row.initialText;
    const std::string draft = utf8(row.draft);
    const std::string typed = initial.substr(0, static_cast<size_t>(row.initialCaret)) + draft +
                              initial.substr(static_cast<size_t>(row.initialCaret));
    ASSERT_TRUE(desk.type(row.draft));
    ASSERT_EQ(field(), typed);
    EXPECT_TRUE(desk.graph().gate->isPublisherActive(row.runtimeAdapterID));

    const auto panel = desk.visiblePanel();
    ASSERT_TRUE(panel) << "no ghost text";
    EXPECT_EQ(panel->content.text, row.ghostText);
    const auto focused = desk.focusedField(process);
    ASSERT_TRUE(focused && focused->caret);
    // Panels stand in screen coordinates with y up on the 900-point screen.
    const double panelTop = 900 - (panel->frame.origin.y + panel->frame.size.height);
    const double panelMiddle = panelTop + panel->frame.size.height / 2;
    const double caretMiddle = focused->caret->origin.y + focused->caret->size.height / 2;
    EXPECT_NEAR(panel->frame.origin.x, focused->caret->origin.x + row.caretWidth, 0.5);
    EXPECT_NEAR(panelMiddle, caretMiddle, 0.5) << "panel top " << panelTop << " height " << panel->frame.size.height;

    const size_t deliveredBefore = eventservices::SimulatedInputSystem::shared().deliveredEvents(process).size();
    ASSERT_TRUE(desk.press(tabKey, 0, u"\t"));
    const size_t caret = static_cast<size_t>(row.initialCaret) + draft.size();
    EXPECT_EQ(field(), typed.substr(0, caret) + row.acceptedUnit + typed.substr(caret))
        << "the Tab is captured and the first unit typed";
    const auto delivered = eventservices::SimulatedInputSystem::shared().deliveredEvents(process);
    EXPECT_FALSE(std::any_of(delivered.begin() + static_cast<std::ptrdiff_t>(deliveredBefore), delivered.end(),
                             [](const eventservices::Event& event) {
                                 return event.integerField(eventservices::EventField::keyCode) == tabKey;
                             }))
        << "the Tab reached the app";
    // The rest of the suggestion, or nothing.
    const std::string rest = std::string(row.ghostText).substr(std::string(row.acceptedUnit).size());
    if (rest.empty()) {
        EXPECT_FALSE(desk.visiblePanel()) << desk.ghostText();
    } else {
        EXPECT_EQ(desk.ghostText(), rest);
    }
    EXPECT_EQ(desk.graph().appState->suggestionsAccepted().value(), 1);
}

TEST_P(SurfaceRowTest, AKeyTheSuggestionAbsorbsIsShownBeforeAnyReadAndCostsItsRefresh) {
    const SurfaceRow& row = GetParam();
    ASSERT_TRUE(desk.type(row.draft));
    const std::string shown = desk.ghostText();
    ASSERT_GE(shown.size(), 2u) << "no ghost text to type into";

    desk.host()->clearRequests();
    std::optional<size_t> requestsAtRender;
    const uint64_t panelBefore = desk.visiblePanel()->identifier;
    ASSERT_TRUE(eventservices::SimulatedHIDSource::typeText(std::u16string(1, static_cast<char16_t>(shown[0]))));
    // The projection draws the rest before the coalesced refresh reads anything.
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    executor.runUntilIdle();
    EXPECT_EQ(desk.ghostText(), shown.substr(1));
    EXPECT_EQ(desk.requestCount(process), 0u) << "the key was absorbed without a request";
    (void)panelBefore;
    (void)requestsAtRender;
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.ghostText(), shown.substr(1));
    EXPECT_EQ(desk.requestCount(process), row.requestsPerAbsorbedKey) << "requests of the refresh that followed";
}

const SurfaceRow rows[] = {
    {"Slack", "default.json", "Slack", 0, "slack.json", "slack.nativeMac", "", 0, u"Thanks for the upd",
     "ate on the build", "ate", 1, 0},
    {"Teams", "default.json", "Teams", 0, "teams.json", "teams.nativeMac", "", 0, u"Looks good", " to me", " to", 0, 0},
    {"Messages", "default.json", "Messages", 0, "messages.json", "messages.nativeMac", "", 0, u"See you at",
     " the station", " the", 0, 0},
    {"Notes", "default.json", "Notes", 0, "notes.json", "notes.nativeMac", "", 0, u"Packing list for the weekend",
     " trip to the lake", " trip", 0, 0},
    {"WhatsApp", "default.json", "WhatsApp", 0, "whatsapp.json", "whatsapp.nativeMac", "", 0, u"See you the",
     "re at noon", "re", 0, 0},
    {"Outlook", "default.json", "Outlook", 0, "outlook.json", "outlook.nativeMac", "", 0, u"Sounds good, see you",
     " on Friday", " on", 0, 0},
    {"ChatGPT", "default.json", "ChatGPT", 0, "chatgpt.json", "chatgpt.unifiedDesktop.nativeMac", "", 0,
     u"What should I", " pack for the trip", " pack", 0, 0},
    {"CodexTask", "default.json", "ChatGPT", 1, "codex.json", "codex.nativeMac", "", 0, u"Add a test",
     " for the parser", " for", 0, 0},
    {"Claude", "default.json", "Claude", 0, "claude.json", "claude.nativeMac", "", 0, u"What should I",
     " cook tonight", " cook", 0, 0},
    {"ChatGPTInChrome", "default.json", "Google Chrome", 0, "chatgpt-chrome.json", "chatgpt.chrome.browser", "", 0,
     u"What should I", " read next", " read", 0, 0},
    {"ChatGPTInSafari", "default.json", "Safari", 0, "chatgpt-safari.json", "chatgpt.safari.browser", "\n", 0, u"Hi",
     " there, how are you", " there,", 0, 0},
    {"GmailInChrome", "default.json", "Google Chrome", 1, "gmail-chrome.json", "gmail.chrome.browser", "", 0,
     u"Hello team", ", the report is ready", ",", 0, 0},
    {"GmailInSafari", "default.json", "Safari", 1, "gmail-safari.json", "gmail.safari.browser", "", 0, u"Hello team",
     ", the report is ready", ",", 0, 0},
};

// Google Docs needs its live runtime adapters in the graph.
const SurfaceRow docsRows[] = {
    {"GoogleDocsInChrome", "default.json", "Google Chrome", 2, "google-docs-chrome.json", "googleDocs.chrome",
     "Quarterly notes\n3F2504E0-4F89-41D3-9A0C-0305E82C3301", 15, u" are due", " on Friday", " on", 0, 0},
    {"GoogleDocsInSafari", "default.json", "Safari", 2, "google-docs-safari.json", "googleDocs.safari",
     "Quarterly notes\n3F2504E0-4F89-41D3-9A0C-0305E82C3301", 15, u" are due", " on Friday", " on", 0, 0},
};

std::string rowName(const ::testing::TestParamInfo<SurfaceRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Surfaces, SurfaceRowTest, ::testing::ValuesIn(rows), rowName);
INSTANTIATE_TEST_SUITE_P(DISABLED_NeedsTheLiveDocsAdapters, SurfaceRowTest, ::testing::ValuesIn(docsRows), rowName);

}  // namespace
}  // namespace corvaline::acceptance
