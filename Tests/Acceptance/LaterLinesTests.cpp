// Drafts that run past their first line, as a person writes a reply or a paragraph: the ghost
// text keeps standing at the caret on the later lines, and in a document keeps the text's size at
// every step of a word.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

constexpr uint16_t returnKey = 36;

// Types the text, a line feed as the Return key.
bool typeLines(AcceptanceDesk& desk, std::u16string_view text) {
    while (!text.empty()) {
        const auto lineEnd = text.find(u'\n');
        if (!desk.type(text.substr(0, lineEnd))) return false;
        if (lineEnd == std::u16string_view::npos) return true;
        if (!desk.press(returnKey, 0, u"\r")) return false;
        text.remove_prefix(lineEnd + 1);
    }
    return true;
}

// The reply holds "Sounds good" at first; its lines start 424 points down and are 18 apart.
TEST(LaterLinesAcceptance, GmailInChromeShowsTheGhostTextOnTheThirdLineOfAReply) {
    struct Case {
        const char* name;
        const char16_t* typed;
    };
    for (const auto& [name, typed] : {
             Case{"wrapped twice",
                  u", I will be there on Friday and I will bring the slides for the review we talked about "
                  u"last week and the notes from the design team so we can go through them and see you th"},
             Case{"wrapped, then Return",
                  u", I will be there on Friday and I will bring the slides for the review we talked "
                  u"about\nsee you th"},
             Case{"Return twice", u"\nThe slides are ready.\nsee you th"},
         }) {
        SCOPED_TRACE(name);
        TestExecutor executor;
        AcceptanceDesk desk{executor};
        desk.addModelScript("later-lines.json");
        desk.loadWorld("default.json");
        const int32_t chrome = desk.process("Google Chrome");
        ASSERT_TRUE(desk.selectPage("Google Chrome", 1));
        desk.activate(chrome);
        ASSERT_TRUE(desk.start()) << "input never ran";

        ASSERT_TRUE(typeLines(desk, typed));
        const auto field = desk.focusedField(chrome);
        ASSERT_TRUE(field && field->caret);
        ASSERT_EQ(field->caret->origin.y, 424 + 2 * 18) << "not on the third line: " << field->text;
        const auto panel = desk.visiblePanel();
        ASSERT_TRUE(panel) << "no ghost text";
        EXPECT_EQ(panel->content.text, "ere soon");
        // Panels stand in screen coordinates with y up on the 900-point screen.
        const double panelMiddle = 900 - panel->frame.origin.y - panel->frame.size.height / 2;
        EXPECT_NEAR(panel->frame.origin.x, field->caret->origin.x, 0.5);
        EXPECT_NEAR(panelMiddle, field->caret->origin.y + field->caret->size.height / 2, 0.5);
    }
}

// The document's paragraph wraps onto a third line whose words repeat the ones above it, so a
// longer run of them at a smaller size would fill the caret's distance too.
TEST(LaterLinesAcceptance, GoogleDocsInSafariDrawsTheGhostTextAtTheDocumentsSizeAtEveryStepOfAWord) {
    constexpr double documentFontSize = 14.6666666667;  // the page's Arial, as its fixture lays it out
    TestExecutor executor;
    AcceptanceDesk desk{executor};
    desk.addModelScript("later-lines.json");
    desk.loadWorld("default.json");
    const int32_t safari = desk.process("Safari");
    ASSERT_TRUE(desk.selectPage("Safari", 2));
    desk.activate(safari);
    ASSERT_TRUE(desk.start()) << "input never ran";
    ASSERT_TRUE(desk.type(
        u" are due on Friday and the design team will share the slides with the sales lead once the "
        u"date is confirmed so please let me kn every d and every d and the per so the per and the per so "
        u"the per and the per so the"));

    // The paragraph's third line: the column starts at 283 with the title, and lines are 17 apart.
    const auto caret = desk.host()->storedAttribute(safari, "caret", "AXPosition");
    const auto caretOrigin = caret && caret->value ? caret->value->unpackPoint() : std::nullopt;
    ASSERT_TRUE(caretOrigin);
    ASSERT_EQ(caretOrigin->y, 283 + 3 * 17);

    std::vector<std::string> shown;
    std::vector<double> sizes;
    const auto observation = desk.desktop().addPanelObserver([&](const desktop::PanelRecord& panel) {
        if (!panel.visible || panel.content.text.empty() || !panel.content.font) return;
        if (shown.empty() || shown.back() != panel.content.text) shown.push_back(panel.content.text);
        sizes.push_back(panel.content.font->pointSize());
    });
    for (const char16_t* key : {u" ", u"p", u"e", u"r", u"s", u"o"}) ASSERT_TRUE(desk.type(key));
    EXPECT_EQ(shown, (std::vector<std::string>{"erson", "rson", "son", "on", "n"}));
    for (const double size : sizes) EXPECT_NEAR(size, documentFontSize, 1e-3);
}

}  // namespace
}  // namespace corvaline::acceptance
