// A web page's document editor shows its text through children the page rebuilds after every
// edit, and moves its visible caret: reads of the structure follow what a person types.

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedDocumentEditor.h"
#include "Platform/Accessibility/SimulatedTextField.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

namespace corvaline::ax {
namespace CORVALINE_FILE_LOCAL {

constexpr std::string_view marker = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// Without a measure every character is 7 points wide: a column of 70 points holds ten.
std::string page(std::string_view fragments, std::string_view text, std::string_view more = "") {
    return R"({"application": {"processIdentifier": 7301, "bundleIdentifier": "org.example.browser", "name": "Browser"},
      "root": {"id": "application", "attributes": {"AXRole": "AXApplication"}, "children": [
        {"id": "caret", "attributes": {"AXRole": "AXGroup"}},
        {"id": "editor", "attributes": {"AXRole": "AXTextArea"},
         "editable": {"text": ")" +
           std::string(text) + R"(", "focused": true,
                      "document": {"fragments": ")" +
           std::string(fragments) + R"(", "column": [100, 200, 70],
                                   "lineHeight": 20, "hiddenShift": -50, "caret": "caret",
                                   "font": {"name": "Calibri", "size": 14})" +
           std::string(more) + R"(}}}]}})";
}

class SimulatedDocumentEditorTest : public ::testing::Test {
protected:
    void load(std::string_view fragments, std::string_view text, std::string_view more = "") {
        process = host->loadApplicationFromJSON(page(fragments, text, more));
    }
    std::map<uint64_t, std::string> ids() const {
        std::map<uint64_t, std::string> found;
        host->modifyElements(process, [&](SimulatedElement& element) { found[element.identity] = element.id; });
        return found;
    }
    std::vector<std::string> children(std::string_view id) const {
        const auto names = ids();
        std::vector<std::string> found;
        host->modifyElement(process, id, [&](SimulatedElement& element) {
            for (const auto child : element.children) found.push_back(names.at(child));
        });
        return found;
    }
    uint64_t identity(std::string_view id) const {
        uint64_t found = 0;
        host->modifyElement(process, id, [&](SimulatedElement& element) { found = element.identity; });
        return found;
    }
    std::optional<Value> attribute(std::string_view id, std::string_view name) const {
        const auto answer = host->storedAttribute(process, id, name);
        return answer ? answer->value : std::nullopt;
    }
    void placeCaret(int64_t location) {
        host->modifyElement(process, "editor", [&](SimulatedElement& element) {
            auto* field = SimulatedTextField::of(element);
            field->setText(field->text(), Range{location, 0});
        });
    }
    void type(std::string_view text) {
        host->modifyElement(process, "editor", [&](SimulatedElement& element) { SimulatedTextField::of(element)->replaceSelection(text); });
    }

    std::shared_ptr<SimulatedAccessibilityHost> host = SimulatedAccessibilityHost::make();
    int32_t process = 0;
};

TEST_F(SimulatedDocumentEditorTest, TheLastParagraphShowsOneTextPerLineAndFollowsTyping) {
    load("lines", "Notes\\nask the sales lead\\n\\n" + std::string(marker));
    // "ask the " fits ten characters, "sales lead" wraps whole.
    EXPECT_EQ(children("editor"),
              (std::vector<std::string>{"editor.paragraph.0", "editor.paragraph.1", "editor.marker"}));
    EXPECT_EQ(children("editor.paragraph.0"), (std::vector<std::string>{"editor.paragraph.0.text"}));
    EXPECT_EQ(children("editor.paragraph.1"),
              (std::vector<std::string>{"editor.paragraph.1.line.0", "editor.paragraph.1.line.1"}));
    EXPECT_EQ(attribute("editor.paragraph.1.line.0", "AXValue"), Value::string("ask the "));
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXValue"), Value::string("sales lead"));
    EXPECT_EQ(attribute("editor.marker.leaf", "AXValue"), Value::string(std::string(marker)));
    // The caret at the end of the document: the paragraph's and its last line's ends.
    EXPECT_EQ(attribute("editor.paragraph.1", "AXSelectedTextRange"), Value::range({18, 0}));
    EXPECT_EQ(attribute("editor.paragraph.1.line.0", "AXSelectedTextRange"), Value::range({0, 0}));
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXSelectedTextRange"), Value::range({10, 0}));
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXPosition"), Value::point({50, 240}));
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXSize"), Value::size({70, 20}));
    EXPECT_EQ(attribute("caret", "AXPosition"), Value::point({170, 240}));

    const uint64_t group = identity("editor.paragraph.1");
    placeCaret(24);
    type(" now");
    EXPECT_EQ(identity("editor.paragraph.1"), group) << "a group that stays keeps its identity";
    EXPECT_EQ(attribute("editor.paragraph.1.line.2", "AXValue"), Value::string("now"));
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXValue"), Value::string("sales lead "));
    EXPECT_EQ(attribute("editor.paragraph.1.line.2", "AXSelectedTextRange"), Value::range({3, 0}));
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXSelectedTextRange"), Value::range({0, 0}));
    EXPECT_EQ(attribute("caret", "AXPosition"), Value::point({121, 260}));

    // Deleting the line again removes its element.
    for (int i = 0; i < 4; ++i) {
        host->modifyElement(process, "editor", [](SimulatedElement& element) { SimulatedTextField::of(element)->deleteBackward(); });
    }
    EXPECT_EQ(children("editor.paragraph.1").size(), 2u);
    EXPECT_THROW(host->element(process, "editor.paragraph.1.line.2"), SimulatedFixtureError);
}

TEST_F(SimulatedDocumentEditorTest, ParagraphsShowOneTextEachWithoutTheSpaceBeforeTheBreak) {
    load("paragraphs", "Quarterly notes \\nNext steps\\n" + std::string(marker));
    EXPECT_EQ(children("editor"), (std::vector<std::string>{"editor.paragraphs", "editor.marker"}));
    EXPECT_EQ(attribute("editor.paragraphs.0", "AXValue"), Value::string("Quarterly notes"));
    EXPECT_EQ(attribute("editor.paragraphs.1", "AXValue"), Value::string("Next steps"));
    const auto ancestor = attribute("editor.marker.leaf", "AXEditableAncestor");
    ASSERT_TRUE(ancestor && ancestor->asElement());
    EXPECT_EQ(ancestor->asElement()->hash(), identity("editor"));
    placeCaret(27);
    type("!");
    EXPECT_EQ(attribute("editor.paragraphs.1", "AXValue"), Value::string("Next steps!"));
    // Ten characters a line: the caret after "steps!" on the fourth line.
    EXPECT_EQ(attribute("caret", "AXPosition"), Value::point({142, 260}));
}

TEST_F(SimulatedDocumentEditorTest, AViewportScrollsTheCaretsLineIntoViewAndDrawsOnlyTheLinesInIt) {
    // Three lines, two in view: the caret on the last scrolls the column up by one line.
    const std::string text = "Notes\nask the sales lead\n\n" + std::string(marker);
    load("lines", "Notes\\nask the sales lead\\n\\n" + std::string(marker), R"(, "viewport": 40)");
    EXPECT_EQ(attribute("editor.paragraph.1.line.1", "AXPosition"), Value::point({50, 220}));
    EXPECT_EQ(attribute("editor.paragraph.1", "AXPosition"), Value::point({50, 200}));
    EXPECT_EQ(attribute("caret", "AXPosition"), Value::point({170, 220}));
    EXPECT_EQ(attribute("editor.paragraph.0.text", "AXValue"), Value::string("Notes")) << "the text stays whole";

    SimulatedDocumentLayout layout{.columnOrigin = {100, 200}, .columnWidth = 70, .lineHeight = 20, .viewportHeight = 40};
    const auto lines = [&](int64_t caret) {
        std::vector<std::pair<std::string, double>> drawn;
        for (const auto& line : simulatedDocumentPage(text, Range{caret, 0}, layout, {}).lines) {
            drawn.emplace_back(line.text, line.frame.origin.y);
        }
        return drawn;
    };
    using Drawn = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(lines(24), (Drawn{{"ask the ", 200}, {"sales lead", 220}}));
    EXPECT_EQ(lines(0), (Drawn{{"Notes", 200}, {"ask the ", 220}})) << "a caret in view does not scroll";
    EXPECT_EQ(simulatedDocumentPage(text, Range{24, 0}, layout, {}).caret.origin, (Point{170, 220}));

    EXPECT_THROW(load("lines", "Notes", R"(, "viewport": 10)"), SimulatedFixtureError) << "less than a line";
}

// Kept wraps give the structure a fresh layout gives, edit after edit: an edit in an earlier
// paragraph, one that splits a paragraph, two paragraphs of one text, another column width.
TEST(SimulatedDocumentWraps, AKeptWrapLaysOutAsAFreshOne) {
    const auto shown = [](const SimulatedDocumentView& view) {
        std::vector<std::tuple<std::string, std::string, std::map<std::string, Answer, std::less<>>,
                               std::map<std::string, std::vector<SimulatedParameterizedAnswer>, std::less<>>>>
            nodes;
        for (const auto& node : view.nodes) nodes.emplace_back(node.id, node.parentId, node.attributes, node.parameterized);
        return std::pair{nodes, view.caret};
    };
    const std::string end = "\n\n" + std::string(marker);
    struct Edit {
        std::string text;
        double columnWidth;
    };
    const Edit edits[] = {
        {"Notes on the sales lead\nask the sales lead now" + end, 70},
        {"Notes on the sales lead!\nask the sales lead now" + end, 70},
        {"Notes on the\nsales lead!\nask the sales lead now" + end, 70},
        {"ask the sales lead now\nask the sales lead now" + end, 70},
        {"ask the sales lead now\nask the sales lead now" + end, 100},
        {"ask the sales lead now" + end, 70},
    };
    SimulatedDocumentWraps wraps;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.text);
        const SimulatedDocumentLayout layout{.columnOrigin = {100, 200}, .columnWidth = edit.columnWidth, .lineHeight = 20};
        const Range caret{static_cast<int64_t>(edit.text.size() - end.size()), 0};
        EXPECT_EQ(shown(simulatedDocumentView("editor", edit.text, caret, layout, {}, &wraps)),
                  shown(simulatedDocumentView("editor", edit.text, caret, layout, {})));
    }
}

TEST_F(SimulatedDocumentEditorTest, ATextWithoutAMarkerLineHasNoMarkerGroup) {
    load("lines", "Only text");
    EXPECT_EQ(children("editor"), (std::vector<std::string>{"editor.paragraph.0"}));
}

}  // namespace
}  // namespace corvaline::ax
