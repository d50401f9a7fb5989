#include "Apps/Claude/Extraction/ClaudeComposeDraftExtractor.h"
#include "Apps/Claude/Extraction/ClaudeFocusedEditableFinder.h"
#include "Apps/Claude/Extraction/ClaudePlacementExtractor.h"
#include "Apps/Claude/Extraction/ClaudeTranscriptExtractor.h"

#include "Platform/Desktop/Font.h"
#include "Tests/Apps/OpenAIDesktop/ChatGPT/ChatGPTTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Representation = ClaudeComposeDraftRepresentation;
using Reason = SurfaceContextUnavailableReason;
using Speaker = AgentTranscriptMessageEvidence::Speaker;

// A Claude window holding `body` and, where it says "@composer" (else after it), a composer that
// answers from fixed attributes: `attributes` and `parameterized` are added to its JSON, and
// `children` are its children.
std::string claudeJSON(int32_t processIdentifier, std::string_view body, std::string_view attributes = "",
                       std::string_view parameterized = "", std::string_view children = "") {
    std::string composer = R"({"id": "composer", "attributes": {"AXRole": "AXTextArea",
        "AXDescription": "Write your prompt to Claude", "AXDOMClassList": ["tiptap", "ProseMirror"],
        "AXPosition": {"point": [320, 760]}, "AXSize": {"size": [560, 48]}, "AXWindow": {"element": "window"})";
    if (!attributes.empty()) composer += ", " + std::string(attributes);
    composer += R"(}, "settable": ["AXValue"], "parameterized": {)" + std::string(parameterized) +
                R"(}, "children": [)" + std::string(children) + "]}";
    std::string content(body);
    if (const auto at = content.find("@composer"); at != std::string::npos) {
        content.replace(at, 9, composer);
    } else {
        content += content.empty() ? composer : "," + composer;
    }
    return R"({"application": {"processIdentifier": )" + std::to_string(processIdentifier) +
           R"(, "bundleIdentifier": "com.anthropic.claudefordesktop", "name": "Claude"},
      "root": {"id": "application", "attributes": {"AXRole": "AXApplication",
          "AXFocusedUIElement": {"element": "composer"}, "AXFocusedWindow": {"element": "window"}},
        "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "Claude"}, "children": [
          {"id": "webArea", "attributes": {"AXRole": "AXWebArea", "AXDOMIdentifier": "dframe-main"}, "children": [)" +
           content + "]}]}]}}";
}

std::string group(std::string_view children, std::string_view extra = "") {
    return R"({"attributes": {"AXRole": "AXGroup")" + std::string(extra) + R"(}, "children": [)" +
           std::string(children) + "]}";
}
std::string text(std::string_view value) {
    return R"({"attributes": {"AXRole": "AXStaticText", "AXValue": ")" + std::string(value) + R"("}})";
}
std::string marker(std::string_view label) {
    return R"({"attributes": {"AXRole": "AXHeading", "AXDOMClassList": ["sr-only"], "AXTitle": ")" +
           std::string(label) + R"("}})";
}
std::string turn(std::string_view label, std::string_view content) {
    return group(marker(label) + "," + std::string(content));
}
std::string decoratedParagraph(std::string_view breakClass, std::string_view more = "") {
    std::string children = R"({"attributes": {"AXRole": "AXGroup", "AXDOMClassList": [")" + std::string(breakClass) +
                           R"("]}})";
    if (!more.empty()) children += "," + std::string(more);
    return group(children,
                 R"(, "AXDOMClassList": ["is-empty", "is-editor-empty", "before:content-[attr(data-placeholder)]"])");
}

class ClaudeComposeReadingTest : public testing::ChatGPTTreeTest {
protected:
    void loadClaude(std::string_view body, std::string_view attributes = "", std::string_view parameterized = "",
                    std::string_view children = "") {
        loadJSON(claudeJSON(nextProcess++, body, attributes, parameterized, children));
    }
    ClaudeFocusedEditableFinder::FocusedEditableCandidate composer() {
        auto found = ClaudeFocusedEditableFinder::candidate(element("composer"), reader, true, std::nullopt);
        EXPECT_TRUE(found);
        return found.value_or(ClaudeFocusedEditableFinder::FocusedEditableCandidate{.element = element("composer")});
    }

    int32_t nextProcess = 7400;
};

TEST_F(ClaudeComposeReadingTest, TellsTheEmptyEditorFromADraft) {
    struct Case {
        const char* name;
        std::string children;
        std::string rawDraft;
        ClaudeTextRange range;
        std::optional<ClaudeComposeDraftRead> expected;
    };
    const ClaudeComposeDraftRead empty{"", Representation::emptyEditorDecoration};
    const std::string span = group(text("Hi"), R"(, "AXDOMClassList": [])");
    const std::vector<Case> cases = {
        {"a lone line feed, the editor's own spelling", decoratedParagraph("ProseMirror-trailingBreak"), "\n", {0, 0}, empty},
        {"a lone line feed, lower case", decoratedParagraph("prosemirror-trailingbreak"), "\n", {0, 0}, empty},
        {"a static text and a line feed", decoratedParagraph("ProseMirror-trailingBreak", span), "Hi\n", {0, 0}, empty},
        {"the static text without the line feed", decoratedParagraph("ProseMirror-trailingBreak", span), "Hi", {0, 0}, std::nullopt},
        {"a draft typed at its end", decoratedParagraph("ProseMirror-trailingBreak"), "Hello", {5, 0}, ClaudeComposeDraftRead{"Hello", Representation::exactAXValue}},
        {"a line feed without a decoration", group(text(""), R"(, "AXDOMClassList": ["paragraph"])"), "\n", {0, 0}, ClaudeComposeDraftRead{"\n", Representation::exactAXValue}},
        {"a child whose classes cannot be read",
         R"({"attributes": {"AXRole": "AXGroup", "AXDOMClassList": {"error": "cannotComplete"}}})",
         "\n",
         {0, 0},
         std::nullopt},
        {"two paragraphs, one decorated", decoratedParagraph("ProseMirror-trailingBreak") + "," + group(text("x")), "\n", {0, 0}, std::nullopt},
        {"a trailing break showing text",
         group(group(text("x"), R"(, "AXDOMClassList": ["ProseMirror-trailingBreak"])"),
               R"(, "AXDOMClassList": ["is-empty", "is-editor-empty", "before:content-[attr(data-placeholder)]"])"),
         "\n",
         {0, 0},
         std::nullopt},
        {"an empty value", "", "", {0, 0}, ClaudeComposeDraftRead{"", Representation::exactAXValue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadClaude("", "", "", c.children);
        const auto candidate = composer();
        host->clearRequests();
        EXPECT_EQ(ClaudeComposeDraftExtractor::read(c.rawDraft, c.range, candidate, reader), c.expected);
        if (c.range.location != 0) {
            EXPECT_EQ(requests("composer", "AXChildren"), 0u);
        }
    }
}

TEST_F(ClaudeComposeReadingTest, PlacesTheCaretFromTheMarkerOrTheRange) {
    const std::string markerRange = R"("AXSelectedTextMarkerRange": {"textMarkerRange": ["a", "a"]})";
    const auto bounds = [](std::string_view attribute, std::string_view rect) {
        return R"(")" + std::string(attribute) + R"(": [{"answer": {"rect": )" + std::string(rect) + "}}]";
    };
    struct Case {
        const char* name;
        std::string attributes;
        std::string parameterized;
        ClaudeTextRange range;
        std::optional<SuggestionRect> caret;
    };
    const auto font = desktop::Font::named("Helvetica", 16);
    ASSERT_TRUE(font);
    const std::vector<Case> cases = {
        {"a marker of width 0", markerRange, bounds("AXBoundsForTextMarkerRange", "[400, 772, 0, 18]"), {5, 0}, SuggestionRect{400, 772, 0, 18}},
        {"a selection", markerRange, bounds("AXBoundsForTextMarkerRange", "[400, 772, 0, 18]"), {3, 2}, std::nullopt},
        {"a whole line: the prefix measured", markerRange, bounds("AXBoundsForTextMarkerRange", "[332, 772, 300, 20]"), {5, 0}, SuggestionRect{332 + font->width("Hello"), 772, 0, 20}},
        {"no marker: the range at the caret", "", bounds("AXBoundsForRange", "[372, 772, 0, 20]"), {5, 0}, SuggestionRect{372, 772, 0, 20}},
        {"a range of height 0", "", bounds("AXBoundsForRange", "[372, 772, 0, 0]"), {5, 0}, std::nullopt},
        {"a caret at the frame's right edge", markerRange, bounds("AXBoundsForTextMarkerRange", "[880, 772, 0, 18]"), {5, 0}, std::nullopt},
    };
    const std::string style =
        R"("AXSelectedTextRange": {"range": [5, 0]}, "AXFont": {"dictionary": {"AXFontName": "Helvetica", "AXFontSize": 16}})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadClaude("", c.attributes.empty() ? style : c.attributes + ", " + style, c.parameterized);
        const auto placement = ClaudePlacementExtractor::extract(composer(), "Hello", c.range, reader);
        EXPECT_EQ(placement ? std::optional(placement->caretRect) : std::nullopt, c.caret);
        if (placement) {
            EXPECT_EQ(placement->composeFrame, (SuggestionRect{320, 760, 560, 48}));
            EXPECT_EQ(placement->fontName, "Helvetica");
        }
    }
}

TEST_F(ClaudeComposeReadingTest, TakesTheStyleOfTheCharacterBeforeTheCaret) {
    const std::string run = R"({"attributedString": [{"text": "o", "attributes": {"AXFont": {"dictionary":
        {"AXFontName": "Courier", "AXFontSize": 14}}}}]})";
    loadClaude("", R"("AXSelectedTextRange": {"range": [5, 0]}, "AXSelectedTextMarkerRange": {"textMarkerRange": ["a", "a"]})",
               R"("AXBoundsForTextMarkerRange": [{"answer": {"rect": [400, 772, 0, 18]}}],
                  "AXAttributedStringForRange": [{"parameter": {"range": [4, 1]}, "answer": )" +
                   run + "}]");
    const auto placement = ClaudePlacementExtractor::extract(composer(), "Hello", {5, 0}, reader);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->fontName, "Courier");
    EXPECT_EQ(placement->fontSize, 14);
}

TEST_F(ClaudeComposeReadingTest, ReadsTheConversationOnlyWhenItIsUnderstood) {
    struct Case {
        const char* name;
        std::string body;
        ClaudeTranscriptRead expected;
    };
    const std::string list = R"({"attributes": {"AXRole": "AXList"}, "children": [)" + group(text("Bread")) + "," +
                             group(text("Grapes")) + "]}";
    const std::string heading = R"({"attributes": {"AXRole": "AXHeading"}, "children": [)" + text("Menu") + "]}";
    const std::string response = R"(, "AXDOMClassList": ["font-claude-response"])";
    const std::vector<Case> cases = {
        {"a turn of each speaker, markers in any case and spacing",
         turn("YOU said:", text("Hi")) + "," + turn("Claude \\n responded:", group(heading + "," + list, response)),
         ClaudeTranscriptRead::messages({{Speaker::user, "Hi"}, {Speaker::agent, "Menu\n- Bread\n- Grapes"}})},
        {"a reply block nobody owns",
         turn("You said:", text("Hi")) + "," + group(text("Orphan reply"), response),
         ClaudeTranscriptRead::unavailable(Reason::unsupportedStructure)},
        {"a turn of only spaces", turn("You said:", text("  ")), ClaudeTranscriptRead::empty()},
        {"two marked turns in one", group(marker("You said:") + "," + marker("Claude responded:")),
         ClaudeTranscriptRead::unavailable(Reason::unsupportedStructure)},
        {"the composer's own text is not read", group("@composer", R"(, "AXSubrole": "AXLandmarkMain")"),
         ClaudeTranscriptRead::empty()},
        {"two main landmarks under the web area",
         group(group("@composer", R"(, "AXSubrole": "AXLandmarkMain")"), R"(, "AXSubrole": "AXLandmarkMain")"),
         ClaudeTranscriptRead::empty()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadClaude(c.body, "", "", group(text("Draft text")));
        EXPECT_EQ(ClaudeTranscriptExtractor::read(element("window"), element("composer"), reader), c.expected);
    }

    // "dframe-main" outranks a main landmark below it; without it the two tie.
    loadClaude(group(group("@composer", R"(, "AXSubrole": "AXLandmarkMain")"), R"(, "AXSubrole": "AXLandmarkMain")"));
    remove("webArea", "AXDOMIdentifier");
    EXPECT_EQ(ClaudeTranscriptExtractor::read(element("window"), element("composer"), reader),
              ClaudeTranscriptRead::unavailable(Reason::unsupportedStructure));
    EXPECT_EQ(ClaudeTranscriptExtractor::read(std::nullopt, element("composer"), reader),
              ClaudeTranscriptRead::unavailable(Reason::sourceMissing));
    EXPECT_EQ(ClaudeTranscriptExtractor::read(element("composer"), element("composer"), reader),
              ClaudeTranscriptRead::unavailable(Reason::sourceMissing));
}

}  // namespace
}  // namespace corvaline
