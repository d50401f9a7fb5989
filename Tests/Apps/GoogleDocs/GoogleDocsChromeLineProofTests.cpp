#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeVisualLineBoundaryProofReader.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ColumnReader = GoogleDocsChromeParagraphColumnProofReader;
using ColumnReason = GoogleDocsChromeParagraphColumnProofRejectionReason;
using LineReader = GoogleDocsChromeVisualLineBoundaryProofReader;

// The caret 12 units into the second line of a two-line paragraph 60 units from its start.
constexpr double inlineWidth = 625;
constexpr int64_t paragraphCaret = 60;
constexpr int64_t lineLength = 12;
constexpr double lineWidth = 80;

ax::Answer box(const SuggestionRect& rect) {
    return ax::Answer::of(ax::Value::rect({{rect.x, rect.y}, {rect.width, rect.height}}));
}

class GoogleDocsChromeLineProofTest : public GoogleDocsPageTest {
protected:
    void SetUp() override {
        launch("Chrome/toolbar.json");
        candidate = discover(GoogleDocsBrowserKind::chrome);
        ASSERT_TRUE(candidate);
    }

    void setFrame(std::string_view id, const SuggestionRect& frame) {
        host->setAttribute(processIdentifier, id, "AXPosition", ax::Answer::of(ax::Value::point({frame.x, frame.y})));
        host->setAttribute(processIdentifier, id, "AXSize", ax::Answer::of(ax::Value::size({frame.width, frame.height})));
    }
    void setInteger(std::string_view id, std::string attribute, int64_t value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::integer(value)));
    }
    void remove(std::string_view id, std::string_view attribute) {
        host->modifyElement(processIdentifier, id,
                            [&](ax::SimulatedElement& element) { element.attributes.erase(std::string(attribute)); });
    }

    std::string addParagraph(const SuggestionRect& frame, int64_t selection) {
        const auto id = addChild("text-target", {{"AXRole", "AXGroup"}});
        setFrame(id, frame);
        setInteger(id, "AXBlockQuoteLevel", 0);
        setRange(id, selection);
        return id;
    }
    std::string addLine(std::string_view paragraph, const SuggestionRect& frame, int64_t selection) {
        const auto id = addChild(paragraph, {{"AXRole", "AXStaticText"}});
        setFrame(id, frame);
        setRange(id, selection);
        return id;
    }
    // A full first line and the caret's line below it.
    void layOutParagraph(double width = inlineWidth) {
        paragraph = addParagraph({100, 300, width, 34}, paragraphCaret);
        priorLine = addLine(paragraph, {100, 300, width - 0.5, 17}, 48);
        currentLine = addLine(paragraph, {100, 317, lineWidth, 17}, lineLength);
    }

    GoogleDocsChromeParagraphColumnProofRead readColumn(double expectedLineWidth = lineWidth) const {
        return ColumnReader::read(candidate->element, inlineWidth, paragraphCaret, lineLength, expectedLineWidth, reader);
    }
    std::optional<ColumnReason> columnRejection() const {
        const auto read = readColumn();
        const auto* rejected = read.as<GoogleDocsChromeParagraphColumnProofRead::Rejected>();
        return rejected ? std::optional(rejected->rejection.reason) : std::nullopt;
    }

    std::optional<Candidate> candidate;
    std::string paragraph;
    std::string priorLine;
    std::string currentLine;
};

TEST_F(GoogleDocsChromeLineProofTest, ProvesTheColumnFromAnEarlierLineThatReachesTheEdge) {
    layOutParagraph();
    EXPECT_EQ(readColumn(), GoogleDocsChromeParagraphColumnProofRead::proven({inlineWidth, lineWidth, 0.5}));

    // The line the placement measured may be off by up to a point and a quarter.
    EXPECT_TRUE(readColumn(lineWidth + 1.25).is<GoogleDocsChromeParagraphColumnProofRead::Proven>());
    const auto lagging = readColumn(lineWidth + 1.3);
    ASSERT_TRUE(lagging.is<GoogleDocsChromeParagraphColumnProofRead::Rejected>());
    const auto& rejection = lagging.as<GoogleDocsChromeParagraphColumnProofRead::Rejected>()->rejection;
    EXPECT_EQ(rejection.reason, ColumnReason::currentLineWidthLagging);
    EXPECT_EQ(rejection.observedCurrentLineWidth, std::optional<double>(lineWidth));
    EXPECT_EQ(rejection.observedParagraphSelectionLocation, std::optional<int64_t>(paragraphCaret));
    EXPECT_EQ(rejection.lineFragmentCount, std::optional<int64_t>(2));
    EXPECT_EQ(rejection.paragraphChildCount, std::optional<int64_t>(1));
    EXPECT_EQ(rejection.expectedCurrentLineWidth, lineWidth + 1.3);
}

TEST_F(GoogleDocsChromeLineProofTest, ASingleLineParagraphNeedsNoPriorLine) {
    paragraph = addParagraph({100, 300, inlineWidth, 17}, lineLength);
    addLine(paragraph, {100, 300, lineWidth, 17}, lineLength);
    const auto read =
        ColumnReader::read(candidate->element, inlineWidth, lineLength, lineLength, lineWidth, reader);
    EXPECT_EQ(read, GoogleDocsChromeParagraphColumnProofRead::proven({inlineWidth, lineWidth, std::nullopt}));
}

TEST_F(GoogleDocsChromeLineProofTest, RefusesEachStepWithItsReason) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::optional<ColumnReason> reason;
    };
    const std::vector<Case> cases{
        {"as laid out", [] {}, std::nullopt},
        {"paragraph 625.2 wide", [&] { setFrame(paragraph, {100, 300, 625.2, 34}); }, std::nullopt},
        {"paragraph 625.3 wide", [&] { setFrame(paragraph, {100, 300, 625.3, 34}); },
         ColumnReason::unsupportedParagraphColumnWidth},
        {"paragraph frame unreadable", [&] { remove(paragraph, "AXSize"); }, ColumnReason::paragraphFrameUnavailable},
        {"not a group", [&] { setString(paragraph, "AXRole", "AXTextArea"); }, ColumnReason::unsupportedParagraphRole},
        {"no role", [&] { remove(paragraph, "AXRole"); }, ColumnReason::paragraphRoleUnavailable},
        {"quoted", [&] { setInteger(paragraph, "AXBlockQuoteLevel", 1); }, ColumnReason::unsupportedParagraphBlockQuote},
        {"no quote level", [&] { remove(paragraph, "AXBlockQuoteLevel"); }, ColumnReason::paragraphBlockQuoteUnavailable},
        {"no paragraph selection", [&] { remove(paragraph, "AXSelectedTextRange"); },
         ColumnReason::paragraphSelectionUnavailable},
        {"paragraph selection behind", [&] { setRange(paragraph, paragraphCaret - 1); },
         ColumnReason::paragraphSelectionLagging},
        {"line selection behind", [&] { setRange(currentLine, lineLength - 1); }, ColumnReason::currentLineSelectionLagging},
        {"no line selection", [&] { remove(currentLine, "AXSelectedTextRange"); },
         ColumnReason::currentLineSelectionUnavailable},
        {"line role unreadable", [&] { remove(currentLine, "AXRole"); }, ColumnReason::currentLineRoleUnavailable},
        {"line is not text", [&] { setString(currentLine, "AXRole", "AXImage"); }, ColumnReason::currentLineSelectionLagging},
        {"no line is text", [&] {
             setString(currentLine, "AXRole", "AXImage");
             setString(priorLine, "AXRole", "AXImage");
         },
         ColumnReason::unsupportedCurrentLineRole},
        {"line frame unreadable", [&] { remove(currentLine, "AXPosition"); }, ColumnReason::currentLineFrameUnavailable},
        {"line 0.3 right of the edge", [&] { setFrame(currentLine, {100.3, 317, lineWidth, 17}); }, ColumnReason::unsupportedCurrentLineOrigin},
        {"prior line short of the edge", [&] { setFrame(priorLine, {100, 300, inlineWidth - 2, 17}); }, ColumnReason::priorLineDoesNotReachColumnEdge},
        {"prior line frame unreadable", [&] { remove(priorLine, "AXSize"); }, ColumnReason::priorLineFrameUnavailable},
        {"prior line role unreadable", [&] { remove(priorLine, "AXRole"); }, ColumnReason::priorLineRoleUnavailable},
        {"no fragments", [&] {
             host->modifyElement(processIdentifier, paragraph, [](ax::SimulatedElement& element) { element.children.clear(); });
         },
         ColumnReason::unsupportedCurrentLineRole},
    };
    for (const auto& [name, change, reason] : cases) {
        host->modifyElement(processIdentifier, "text-target", [](ax::SimulatedElement& element) { element.children.clear(); });
        layOutParagraph();
        change();
        EXPECT_EQ(columnRejection(), reason) << name;
    }

    EXPECT_EQ(ColumnReader::read(candidate->element, 0, paragraphCaret, lineLength, lineWidth, reader),
              GoogleDocsChromeParagraphColumnProofRead::rejected([] {
                  GoogleDocsChromeParagraphColumnProofRejection rejection;
                  rejection.reason = ColumnReason::invalidExpectedMetrics;
                  rejection.expectedParagraphSelectionLocation = paragraphCaret;
                  rejection.expectedCurrentLineSelectionLocation = lineLength;
                  rejection.expectedCurrentLineWidth = lineWidth;
                  return rejection;
              }()));
}

TEST_F(GoogleDocsChromeLineProofTest, ExaminesOnlyTheLastTwelveParagraphs) {
    for (int index = 0; index < 30; ++index) {
        const double width = index == 15 ? inlineWidth : 500;  // the 15th from the end
        addParagraph({100, 300.0 + index * 20, width, 17}, paragraphCaret);
    }
    const auto read = readColumn();
    const auto* rejected = read.as<GoogleDocsChromeParagraphColumnProofRead::Rejected>();
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->rejection.reason, ColumnReason::unsupportedParagraphColumnWidth);
    EXPECT_EQ(rejected->rejection.paragraphChildCount, std::optional<int64_t>(30));
    EXPECT_EQ(rejected->rejection.observedParagraphColumnWidth, std::optional<double>(500));
}

TEST(GoogleDocsChromeVisualLine, FindsTheNextVisibleCharacter) {
    EXPECT_EQ(LineReader::nextVisibleTextRange(4, "plan  next"), std::optional(GoogleDocsTextRange{6, 1}));
    EXPECT_EQ(LineReader::nextVisibleTextRange(0, "\u00A0\u200B\uFEFF\u00E9t\u00E9"), std::optional(GoogleDocsTextRange{3, 1}));
    EXPECT_EQ(LineReader::nextVisibleTextRange(0, "\xF0\x9F\x98\x80"), std::optional(GoogleDocsTextRange{0, 2}));
    EXPECT_EQ(LineReader::nextVisibleTextRange(3, "ab   "), std::nullopt);
    EXPECT_EQ(LineReader::nextVisibleTextRange(5, "abcde"), std::nullopt);
    EXPECT_EQ(LineReader::nextVisibleTextRange(-1, "abcde"), std::nullopt);
}

// The document-end test reads scalars from the caret on, where the line proof above walks whole
// characters: a caret inside a character still sees the rest of it.
TEST(GoogleDocsBoundaryResolutionTest, NoVisibleTextAfterIsTestedScalarByScalar) {
    struct Case {
        const char* text;
        int64_t location;
        bool noVisibleText;
    };
    const Case cases[] = {
        {"abc", 3, true},
        {"abc \n\u00A0\u200B\uFEFF\u3000", 3, true},
        {"abc x", 3, false},
        {"abc\u200C", 3, false},  // a non-joiner that belongs to "c"
        {"abc\u0301", 3, false},  // a combining mark
        {"abc\u200D\U0001F600", 3, false},
        {"ab\U0001F600", 2, false},
        {"ab\U0001F600", 3, false},  // inside the surrogate pair
        {"ab\U0001F600", 4, true},
        {"abc", -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoogleDocsBoundaryResolution::hasNoVisibleTextAfter(c.location, c.text), c.noVisibleText)
            << c.text << " @" << c.location;
    }
}

TEST_F(GoogleDocsChromeLineProofTest, DecidesTheLineEndFromWhereTheNextCharacterIsDrawn) {
    // A plain stand-in for the hidden text area, which answers bounds the test scripts.
    const auto textArea = addChild("web-area", {{"AXRole", "AXTextArea"}});
    candidate->element = element(textArea);
    const std::string raw = "Quarterly plan next";
    const GoogleDocsTextRange caretRange{14, 0};  // before " next"
    const SuggestionRect caret{300, 400, 0, 17};
    const SuggestionPlacement placement{.composeFrame = candidate->composeFrame,
                                        .caretRect = caret,
                                        .remainingInlineWidth = 200,
                                        .lineHeight = 17,
                                        .fontName = "Arial",
                                        .fontSize = 14.67};
    const auto boundsOn = [&](std::string_view id, std::vector<SuggestionRect> answers) {
        host->modifyElement(processIdentifier, id, [&](ax::SimulatedElement& element) {
            auto& bounds = element.parameterized["AXBoundsForRange"];
            bounds.clear();
            for (const auto& rect : answers) bounds.push_back({.parameter = ax::Value::range({15, 1}), .answer = box(rect)});
        });
    };
    struct Case {
        const char* name;
        SuggestionRect textAreaBounds;
        std::optional<GoogleDocsComposeBoundaryKind> kind;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"next word right of the caret", {305, 401, 8, 16}, GoogleDocsComposeBoundaryKind::midLine, "nextTextContinuesOnSameLine"},
        {"next line", {100, 418, 8, 16}, GoogleDocsComposeBoundaryKind::visualLineEnd, "nextTextOnDifferentLine"},
        {"same line, 30 points left", {270, 400, 8, 17}, GoogleDocsComposeBoundaryKind::visualLineEnd, "nextTextResetsLeft"},
    };
    for (const auto& [name, bounds, kind, reason] : cases) {
        boundsOn(textArea, {bounds});
        const auto proof = LineReader::read(*candidate, caretRange, raw, placement, reader);
        EXPECT_EQ(proof.boundaryKind, kind) << name;
        EXPECT_EQ(proof.reason, reason) << name;
        EXPECT_EQ(proof.nextRange, std::optional(GoogleDocsTextRange{15, 1})) << name;
        EXPECT_EQ(proof.nextTextBoundsSource, std::optional<std::string>("focusedTextArea")) << name;
        EXPECT_EQ(proof.caretRect, std::optional(caret)) << name;
        EXPECT_EQ(proof.horizontalDelta, std::optional(bounds.x - caret.x)) << name;
    }

    // Implausible on the text area, plausible on the page content: the page content's bounds.
    boundsOn(textArea, {{300, 900, 8, 17}});
    boundsOn("page-content", {{306, 400, 8, 17}});
    auto proof = LineReader::read(*candidate, caretRange, raw, placement, reader);
    EXPECT_EQ(proof.nextTextBoundsSource, std::optional<std::string>("pageContent"));
    EXPECT_EQ(proof.boundaryKind, std::optional(GoogleDocsComposeBoundaryKind::midLine));

    // Only implausible bounds: no decision, the implausible candidate reported with its deltas.
    boundsOn("page-content", {{306, 400, 0, 0}});
    proof = LineReader::read(*candidate, caretRange, raw, placement, reader);
    EXPECT_EQ(proof.boundaryKind, std::nullopt);
    EXPECT_EQ(proof.reason, "implausibleNextTextBounds");
    EXPECT_EQ(proof.nextTextRect, std::optional(SuggestionRect{300, 900, 8, 17}));
    EXPECT_EQ(proof.nextTextBoundsSource, std::optional<std::string>("focusedTextArea"));
    EXPECT_EQ(proof.verticalDelta, std::optional(500.0));

    // Only empty bounds, then none at all.
    boundsOn(textArea, {});
    proof = LineReader::read(*candidate, caretRange, raw, placement, reader);
    EXPECT_EQ(proof.reason, "emptyNextTextBounds");
    EXPECT_EQ(proof.nextTextBoundsSource, std::optional<std::string>("pageContent"));
    EXPECT_EQ(proof.verticalDelta, std::nullopt);
    boundsOn("page-content", {});
    EXPECT_EQ(LineReader::read(*candidate, caretRange, raw, placement, reader).reason, "missingNextTextBounds");

    EXPECT_EQ(LineReader::read(*candidate, {17, 0}, "Quarterly plan next   ", placement, reader).reason, "missingNextTextBounds");
    EXPECT_EQ(LineReader::read(*candidate, {19, 0}, "Quarterly plan next   ", placement, reader).reason,
              "missingNextVisibleText");
    GoogleDocsVisualBoundaryProof missing;
    missing.reason = "missingPlacement";
    EXPECT_EQ(LineReader::read(*candidate, caretRange, raw, std::nullopt, reader), missing);
}

}  // namespace
}  // namespace corvaline::testing
