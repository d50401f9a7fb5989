#include "Tests/Apps/Gmail/GmailTestSupport.h"

#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"
#include "Apps/Gmail/Extraction/GmailPlacementExtractor.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterVisualTextStyleResolver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::GmailSurfaceTest;
using Structure = GmailComposeStructureExtractor;

class GmailPlacementTest : public GmailSurfaceTest {
public:
    std::optional<GmailPlacementExtractor::Extraction> extract(GmailBrowserKind kind, const std::string& url) {
        const auto candidate = GmailFocusedEditableFinder::find(optionalRoot(), kind, std::optional(url), reader);
        if (!candidate) return std::nullopt;
        const auto range = *reader.textRangeAttribute("AXSelectedTextRange", element("body"), 0.05f);
        const auto value = reader.stringAttribute("AXValue", element("body"), 0.05f).value_or("");
        const std::string draft(*text::substringForUTF16Range(value, 0, static_cast<size_t>(range.location)));
        std::optional<Structure::ChromeDirectChildrenRead> direct;
        std::optional<Structure::ChromeAuthoredStructureRead> authored;
        return GmailPlacementExtractor::extract(*candidate, kind, GmailTextRange{range.location, range.length}, draft,
                                                direct, authored, reader);
    }
    void setText(const std::string& text) {
        ax::setAttributeValue(element("body"), "AXValue", ax::Value::string(text));
    }
};

// 84 characters fill the body's first line (592 points of 7); the rest wraps onto the second.
constexpr const char* wrappedReply =
    "Sounds good, I will be there on Friday and bring the slides for the review we talked see you th";

TEST_F(GmailPlacementTest, EachBrowserFindsTheCaretItsOwnWay) {
    const std::string chromeURL = "https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJWDsKmdp";
    const std::string safariURL = "https://mail.google.com/mail/u/0/?compose=new";
    struct Case {
        const char* name;
        const char* fixture;
        GmailBrowserKind kind;
        std::function<void(GmailPlacementTest&)> change;
        SuggestionRect caret;
        const char* source;
    };
    const std::vector<Case> cases = {
        {"selected text marker", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) {
             test.set("body", "AXSelectedTextMarkerRange", ax::Value::textMarkerRange({ax::TextMarker{"c"}, ax::TextMarker{"c"}}));
             test.host->modifyElement(test.processIdentifier, "body", [](ax::SimulatedElement& body) {
                 body.parameterized["AXBoundsForTextMarkerRange"] = {
                     {.answer = ax::Answer::of(ax::Value::rect({{501, 424}, {2, 18}}))}};
             });
         },
         {501, 424, 2, 18},
         "chromeSelectedTextMarkerRange"},
        // A marker wider than tall is no caret: the structure decides.
        {"wide marker falls back to the last leaf", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) {
             test.set("body", "AXSelectedTextMarkerRange", ax::Value::textMarkerRange({ax::TextMarker{"c"}, ax::TextMarker{"c"}}));
             test.host->modifyElement(test.processIdentifier, "body", [](ax::SimulatedElement& body) {
                 body.parameterized["AXBoundsForTextMarkerRange"] = {
                     {.answer = ax::Answer::of(ax::Value::rect({{501, 424}, {20, 18}}))}};
             });
         },
         {501, 424, 0, 18},
         "chromeTerminalTextLeaf"},
        {"last authored leaf", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](auto&) {}, {501, 424, 0, 18}, "chromeTerminalTextLeaf"},
        // One line lower at the body's left edge: 424 + 18 + round(18 / 4).
        {"after a trailing line break", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) { test.setText("Sounds good\n"); }, {420, 447, 0, 18}, "chromeTrailingLineBreakFromTerminalLeaf"},
        {"empty compose", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) { test.setText(""); }, {420, 422, 0, 13}, "chromeEmptyComposeOrigin"},
        // The one leaf's frame covers both lines; the body's bounds of the last character place
        // the caret on the bottom one, after "see you th" (10 characters of 7 points).
        {"a wrapped paragraph", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) { test.setText(wrappedReply); }, {424 + 7 * 10, 442, 0, 18}, "chromeCharacterBoundsInMultilineLeaf"},
        {"a line after Return in the same text", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) { test.setText("Sounds good\nsee you th"); }, {424 + 7 * 10, 442, 0, 18}, "chromeCharacterBoundsInMultilineLeaf"},
        // The start of the third line: 442 + 18 + round(18 / 4).
        {"a line break after a wrapped paragraph", "chrome-conversation-reply.json", GmailBrowserKind::chrome, [](GmailPlacementTest& test) { test.setText(std::string(wrappedReply) + "\n"); }, {420, 465, 0, 18}, "chromeTrailingLineBreakFromMultilineLeaf"},
        // The right edge of "e" in "Hi there", bottom-aligned and as tall as the first glyph.
        {"Safari previous character", "safari-compose.json", GmailBrowserKind::safari, [](GmailPlacementTest& test) { test.setText("Hi there"); }, {424 + 8 * 7, 424, 0, 18}, "safariPreviousCharacterRange"},
        {"Safari empty body", "safari-compose.json", GmailBrowserKind::safari, [](auto&) {}, {424, 424, 0, 18}, "safariInsertionRange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        launch(c.fixture);
        c.change(*this);
        host->clearRequests();
        const auto extraction = extract(c.kind, c.kind == GmailBrowserKind::safari ? safariURL : chromeURL);
        ASSERT_TRUE(extraction);
        // The style serves the structural caret's height and the placement's font from one read, at
        // the selection the caller read.
        EXPECT_EQ(requests("body", "AXAttributedStringForRange"), 1u);
        EXPECT_EQ(requests("body", "AXSelectedTextRange"), 1u);
        EXPECT_EQ(extraction->source, c.source);
        EXPECT_EQ(extraction->placement.caretRect, c.caret);
        EXPECT_EQ(extraction->placement.remainingInlineWidth, 1020 - (c.caret.x + c.caret.width));
        // The body's font, from its attributed text.
        EXPECT_EQ(extraction->placement.fontName, std::optional<std::string>("ArialMT"));
        EXPECT_EQ(extraction->placement.fontSize, std::optional<double>(13));
    }
}

TEST_F(GmailPlacementTest, NoPlacementWithoutRoomOrWithTwoTrailingBreaks) {
    launch("chrome-conversation-reply.json");
    setText("Sounds good\n\n");
    EXPECT_FALSE(extract(GmailBrowserKind::chrome, "https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJWDsKmdp"));
    EXPECT_FALSE(GmailPlacementExtractor::placement({1020, 424, 0, 18}, {420, 420, 600, 200}, std::nullopt));
}

TEST(GmailPlacementStyleTest, MissingFontFactsAreFittedWithTheDesktopFonts) {
    const auto fitted = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(std::string("ArialMT"), 17);
    ASSERT_TRUE(fitted);
    const auto lineHeight = SurfaceAdapterVisualTextStyleResolver::defaultLineHeight(std::string("ArialMT"), *fitted);
    ASSERT_TRUE(lineHeight);
    EXPECT_LE(*lineHeight, 17);
    EXPECT_GT(*SurfaceAdapterVisualTextStyleResolver::defaultLineHeight(std::string("ArialMT"), *fitted + 0.25), 17);
    EXPECT_EQ(GmailPlacementExtractor::resolvedTextStyle(std::nullopt, 17),
              (SurfaceAdapterTextStyle{.fontName = "ArialMT", .fontSize = fitted}));
    const auto named = GmailPlacementExtractor::resolvedTextStyle(SurfaceAdapterTextStyle{.fontName = "Helvetica"}, 17);
    EXPECT_EQ(named.fontName, std::optional<std::string>("Helvetica"));
    EXPECT_EQ(named.fontSize, AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(std::string("Helvetica"), 17));
}

TEST(GmailChromePlacementValidationTest, ResolvesTheStructuralCaret) {
    const SuggestionRect frame{420, 420, 600, 200};
    const auto leaf = [](std::string text, SuggestionRect rect) {
        return GmailChromePlacementLeafEvidence{.role = "AXStaticText", .text = std::move(text), .frame = rect};
    };
    const auto node = [](std::vector<GmailChromePlacementLeafEvidence> leaves) {
        return GmailChromePlacementNodeEvidence{.role = "AXGroup", .leaves = std::move(leaves)};
    };
    const GmailChromePlacementNodeEvidence quote{.isQuotedBoundary = true};
    const auto resolve = [&](std::vector<GmailChromePlacementNodeEvidence> nodes, std::string draft) {
        return GmailChromePlacementValidation::resolve(nodes, frame, draft, 13);
    };
    // Non-breaking spaces and surrounding white space do not matter.
    EXPECT_EQ(resolve({node({leaf("see\xC2\xA0you ", {424, 424, 50, 16})}), quote}, "Hi\nsee you"),
              (GmailChromePlacementValidationResult{SuggestionRect{474, 424, 0, 16}, "chromeTerminalTextLeaf", "accepted"}));
    // The matching leaf is not the last one before the quote.
    EXPECT_EQ(resolve({node({leaf("see you", {424, 424, 50, 16})}), node({leaf("later", {424, 442, 30, 16})}), quote},
                      "see you")
                  .outcome,
              "matchingLeafMissing");
    // One trailing break: the next line, 100 + 16 + 4 with a 16-point leaf and 13-point text.
    EXPECT_EQ(GmailChromePlacementValidation::resolve({node({leaf("ok", {424, 100, 14, 16})})}, {420, 96, 600, 200},
                                                      "ok\n", 13)
                  .caretRect,
              (SuggestionRect{420, 120, 0, 16}));
    EXPECT_EQ(resolve({node({leaf("ok", {424, 424, 14, 16})})}, "ok\n\n").outcome,
              "multipleTrailingLineBreaksUnsupported");
    EXPECT_EQ(resolve({node({leaf("ok", {424, 424, 14, 40})})}, "ok").outcome, "multilineLeafRejected");
    EXPECT_EQ(resolve({node({leaf("ok", {424, 424, 14, 40})})}, "ok\n").outcome, "multilineLeafRejected");
    EXPECT_EQ(resolve({node({leaf("no", {424, 424, 14, 16})})}, "ok\n").outcome, "terminalPrecedingLineProofMissing");
    // A leaf far outside the body gives a caret that is not accepted.
    EXPECT_EQ(resolve({node({leaf("ok", {2000, 2000, 14, 16})})}, "ok").outcome, "candidateCaretRejected");
    EXPECT_EQ(GmailChromePlacementValidation::emptyComposeCaretRect(frame, 13), (SuggestionRect{420, 422, 0, 13}));
}

// A last leaf taller than a line holds the caret somewhere on its bottom line; the body's bounds
// of the draft's last character say where, and only a character standing there is believed.
TEST(GmailChromePlacementValidationTest, PlacesTheCaretInsideAMultilineLastLeaf) {
    using Validation = GmailChromePlacementValidation;
    const SuggestionRect frame{420, 420, 600, 200};
    const auto nodes = [](std::vector<std::pair<std::string, SuggestionRect>> leaves) {
        GmailChromePlacementNodeEvidence node{.role = "AXGroup"};
        for (auto& [text, rect] : leaves) node.leaves.push_back({.role = "AXStaticText", .text = text, .frame = rect});
        return std::vector<GmailChromePlacementNodeEvidence>{node, {.isQuotedBoundary = true}};
    };
    const SuggestionRect twoLines{424, 424, 592, 36};
    const auto tall = Validation::multilineTerminalLeaf(nodes({{"first line and its second", twoLines}}), "its second", 13);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->frame, twoLines);
    EXPECT_EQ(Validation::multilineTerminalLeaf(nodes({{"first line and its second", twoLines}}), "its second\n", 13),
              tall);
    // Not the last leaf, one line high, another text, or two trailing breaks: nothing to place in.
    EXPECT_FALSE(Validation::multilineTerminalLeaf(nodes({{"its second", twoLines}, {"more", {424, 460, 28, 18}}}),
                                                   "its second", 13));
    EXPECT_FALSE(Validation::multilineTerminalLeaf(nodes({{"its second", {424, 424, 70, 18}}}), "its second", 13));
    EXPECT_FALSE(Validation::multilineTerminalLeaf(nodes({{"first line", twoLines}}), "its second", 13));
    EXPECT_FALSE(Validation::multilineTerminalLeaf(nodes({{"its second", twoLines}}), "its second\n\n", 13));

    // The last character before at most one trailing break, in UTF-16 units.
    EXPECT_EQ(Validation::lastCharacterRange("ok"), (ax::Range{1, 1}));
    EXPECT_EQ(Validation::lastCharacterRange("ok\n"), (ax::Range{1, 1}));
    EXPECT_EQ(Validation::lastCharacterRange("o\xF0\x9F\x98\x80"), (ax::Range{1, 2}));
    EXPECT_EQ(Validation::lastCharacterRange("\n"), std::nullopt);
    EXPECT_EQ(Validation::lastCharacterRange("ok\n\n"), std::nullopt);

    const SuggestionRect onBottomLine{487, 442, 7, 18};
    EXPECT_EQ(Validation::resolveInMultilineLeaf(*tall, onBottomLine, frame, "its second", 13),
              (GmailChromePlacementValidationResult{SuggestionRect{494, 442, 0, 18},
                                                    "chromeCharacterBoundsInMultilineLeaf", "accepted"}));
    // After one trailing break, the start of the line below: 442 + 18 + round(18 / 4).
    EXPECT_EQ(Validation::resolveInMultilineLeaf(*tall, onBottomLine, frame, "its second\n", 13),
              (GmailChromePlacementValidationResult{SuggestionRect{420, 465, 0, 18},
                                                    "chromeTrailingLineBreakFromMultilineLeaf", "accepted"}));
    for (const SuggestionRect& elsewhere : {SuggestionRect{487, 424, 7, 18}, SuggestionRect{1020, 442, 7, 18},
                                            SuggestionRect{487, 442, 7, 0}}) {
        EXPECT_EQ(Validation::resolveInMultilineLeaf(*tall, elsewhere, frame, "its second", 13).outcome,
                  "multilineLeafRejected");
    }
}

}  // namespace
}  // namespace corvaline
