#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsTextMetrics.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariToolbarFontSizeReader.h"
#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Extractor = GoogleDocsNativePlacementExtractor;
using Reason = GoogleDocsNativePlacementRejectionReason;
using ToolbarReader = GoogleDocsSafariToolbarFontSizeReader;

// The visual size of 11 points at 100 %.
constexpr double visualSize = 11 * 1.3333333333333333;

// What the Safari paragraph fixture is laid out with: the page's text column, the caret, and the
// paragraph, wrapped at the visual size so that its last line ends at the caret.
constexpr double canvasMinX = 176;
constexpr double canvasWidth = 624;
constexpr double caretMinX = 278.69875;
constexpr double caretHeight = 17;
const std::string firstLine =
    "The plan for the next quarter keeps the launch on schedule and moves the review of the budget";
const std::string lastLine = "to the first week";
const std::string paragraph = firstLine + " " + lastLine;
const std::string documentText = "Quarterly notes\n" + paragraph;

double arialWidth(const std::string& text, double size) { return desktop::Font::named("Arial", size)->width(text); }

SuggestionRect canvas() { return SuggestionRect{canvasMinX, 256, canvasWidth, 900}; }
SuggestionRect caretAt(double x, double height = caretHeight) { return SuggestionRect{x, 300, 0, height}; }
GoogleDocsTextRange caretAtEnd(const std::string& text) {
    return GoogleDocsTextRange{static_cast<int64_t>(text::utf16Length(text)), 0};
}

class GoogleDocsSafariPlacementTest : public GoogleDocsPageTest {
protected:
    void SetUp() override {
        launch("Safari/paragraph-arial.json");
        candidate = discover(GoogleDocsBrowserKind::safari);
        ASSERT_TRUE(candidate);
        ASSERT_TRUE(is(candidate->pageContentElement, "page-content"));
    }

    // The caret element's frame collapsed to its left edge, the way the reading core hands it on.
    SuggestionRect collapsedCaret() const {
        const auto frame = reader.frame(element("caret"), 0.025f);
        EXPECT_TRUE(frame);
        auto rect = suggestionRect(*frame);
        rect.width = 0;
        return rect;
    }

    std::optional<GoogleDocsPlacementExtraction> build(const SuggestionRect& caret,
                                                       std::optional<GoogleDocsNativePlacementRejection>& rejection,
                                                       std::optional<std::string> text = documentText,
                                                       GoogleDocsTextRange range = caretAtEnd(documentText)) {
        return Extractor::buildExtraction(caret, *candidate, range, text, rejection, reader, "kixCurrentUserCursorCaret");
    }

    std::optional<Candidate> candidate;
};

// The fixture's geometry is computed from the desktop's metrics; a metric change fails here
// instead of moving the proofs below.
TEST_F(GoogleDocsSafariPlacementTest, FixtureMatchesTheDesktopMetrics) {
    EXPECT_EQ(reader.stringAttribute("AXValue", candidate->element, 0.03f), documentText);
    const auto page = reader.frame(element("page-content"), 0.025f);
    ASSERT_TRUE(page);
    EXPECT_EQ(suggestionRect(*page), canvas());
    EXPECT_EQ(collapsedCaret(), caretAt(caretMinX));
    EXPECT_NEAR(arialWidth(lastLine, visualSize), caretMinX - canvasMinX, 1e-9);
    EXPECT_LE(arialWidth(firstLine, visualSize), canvasWidth);
    EXPECT_GT(arialWidth(firstLine + " to", visualSize), canvasWidth);
    const double lineHeight = desktop::Font::named("Arial", visualSize)->defaultLineHeight();
    EXPECT_LT(lineHeight, caretHeight);
    EXPECT_GT(2 * lineHeight, caretHeight);
    EXPECT_EQ(Extractor::wrappedLineSuffix(paragraph, "Arial", visualSize, canvasWidth), lastLine);
}

TEST_F(GoogleDocsSafariPlacementTest, RecoversTheSizeFromTheCaretsDistanceAndReadsOnlyThePageFrame) {
    const auto caret = collapsedCaret();
    ASSERT_EQ(Extractor::caretRectRejectionReason(caret, candidate->composeFrame), std::nullopt);
    host->clearRequests();
    std::optional<GoogleDocsNativePlacementRejection> rejection;
    const auto extraction = build(caret, rejection);
    ASSERT_TRUE(extraction);
    EXPECT_EQ(rejection, std::nullopt);
    EXPECT_EQ(extraction->source, "kixCurrentUserCursorCaret");
    EXPECT_EQ(extraction->fontSizeSource, GoogleDocsPlacementFontSizeSource::widthCalibration);
    const auto& placement = extraction->placement;
    ASSERT_TRUE(placement.fontSize);
    EXPECT_NEAR(*placement.fontSize, visualSize, 1e-3);
    EXPECT_GE(*placement.fontSize, visualSize);  // the search answers its upper bound
    EXPECT_EQ(placement.fontName, std::optional<std::string>("Arial"));
    EXPECT_EQ(placement.lineHeight, std::optional<double>(caretHeight));
    EXPECT_EQ(placement.composeFrame, candidate->composeFrame);
    EXPECT_EQ(placement.caretRect, caret);
    EXPECT_DOUBLE_EQ(placement.remainingInlineWidth, canvasMinX + canvasWidth - caretMinX);

    // One frame read of the page content, nothing else.
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.elementId, "page-content");
        EXPECT_TRUE(request.attribute == "AXPosition" || request.attribute == "AXSize") << request.attribute;
        EXPECT_FLOAT_EQ(request.timeoutSeconds, 0.025f);
    }

    // The calibration itself reads nothing.
    host->clearRequests();
    std::optional<GoogleDocsNativePlacementRejection> unused;
    const auto again = Extractor::extractionOnCanvas(caret, candidate->composeFrame, canvas(), caretAtEnd(documentText),
                                                     documentText, unused, "kixCurrentUserCursorCaret");
    EXPECT_EQ(again, extraction);
    EXPECT_TRUE(host->requests().empty());
}

TEST_F(GoogleDocsSafariPlacementTest, RejectsCaretsAtTheRightEdgeOfTheCanvasOrTheComposeFrame) {
    const double composeMaxX = candidate->composeFrame.maxX();
    const double canvasMaxX = canvasMinX + canvasWidth;
    struct Case {
        double x;
        Reason reason;
        size_t frameReads;
    };
    for (const auto& [x, reason, frameReads] : std::vector<Case>{{composeMaxX, Reason::caretOutsideComposeFrame, 0},
                                                                 {canvasMaxX, Reason::caretOutsideVisibleCanvas, 2}}) {
        host->clearRequests();
        std::optional<GoogleDocsNativePlacementRejection> rejection;
        EXPECT_FALSE(build(caretAt(x), rejection));
        ASSERT_TRUE(rejection) << x;
        EXPECT_EQ(*rejection, (GoogleDocsNativePlacementRejection{reason, caretHeight, caretAt(x)}));
        EXPECT_EQ(host->requests().size(), frameReads);
    }
    // Just left of the canvas's edge still places, with a sliver of room.
    std::optional<GoogleDocsNativePlacementRejection> rejection;
    const auto placed = build(caretAt(canvasMaxX - 0.5), rejection);
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(placed->placement.remainingInlineWidth, 0.5);
}

TEST_F(GoogleDocsSafariPlacementTest, AnUnreadablePageFrameLeavesTheComposeFrameAsTheCanvas) {
    host->setAttribute(processIdentifier, "page-content", "AXPosition", ax::Answer::failing(ax::cannotComplete));
    std::optional<GoogleDocsNativePlacementRejection> rejection;
    // Right of the page's text column, still inside the editor.
    const auto placed = build(caretAt(850), rejection);
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(placed->placement.remainingInlineWidth, candidate->composeFrame.maxX() - 850);
    EXPECT_EQ(placed->fontSizeSource, GoogleDocsPlacementFontSizeSource::unresolved);
}

TEST_F(GoogleDocsSafariPlacementTest, PlacesWithoutASizeWhenNothingProvesOne) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        GoogleDocsTextRange range;
    };
    const std::string afterBreak = documentText + "\n";
    const std::vector<Case> cases{
        {"non-collapsed selection", documentText, GoogleDocsTextRange{120, 7}},
        {"no document text", std::nullopt, caretAtEnd(documentText)},
        {"directly after a line break", afterBreak, caretAtEnd(afterBreak)},
        {"location past the text", documentText, GoogleDocsTextRange{500, 0}},
        // The wrap puts "to the first week" on the last line, not "first week".
        {"caret after another line's width", documentText + " more", caretAtEnd(documentText + " more")},
    };
    for (const auto& [name, text, range] : cases) {
        std::optional<GoogleDocsNativePlacementRejection> rejection;
        const auto placed = build(caretAt(caretMinX), rejection, text, range);
        ASSERT_TRUE(placed) << name;
        EXPECT_EQ(placed->placement.fontName, std::optional<std::string>("Arial")) << name;
        EXPECT_EQ(placed->placement.fontSize, std::nullopt) << name;
        EXPECT_EQ(placed->fontSizeSource, GoogleDocsPlacementFontSizeSource::unresolved) << name;
    }
}

TEST(GoogleDocsCaretRectCheck, AcceptsOnlyACollapsedCaretInsideTheGrownComposeFrame) {
    const SuggestionRect compose{100, 200, 600, 400};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        SuggestionRect caret;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases{
        {{300, 300, 3, 15}, std::nullopt},
        {{300, 300, 3.5, 15}, "notCollapsedCaret"},
        {{100 - 15, 300, 0, 15}, std::nullopt},  // exactly one caret height left of the frame
        {{100 - 15.001, 300, 0, 15}, "outsideHorizontalBounds"},
        {{700 + 15, 300, 0, 15}, std::nullopt},
        {{700 + 15.001, 300, 0, 15}, "outsideHorizontalBounds"},
        {{698, 300, 3, 15}, std::nullopt},  // past the right edge by its width only
        {{300, 200 - 15, 1, 15}, std::nullopt},
        {{300, 200 - 15.5, 1, 15}, "outsideVerticalBounds"},
        {{300, 600, 1, 15}, std::nullopt},
        {{300, 600.5, 1, 15}, "outsideVerticalBounds"},
        {{300, 300, 1, 0}, "invalidRect"},
        {{300, 300, -1, 15}, "invalidRect"},
        {{nan, 300, 1, 15}, "invalidRect"},
        {{infinity, 300, 1, 15}, "invalidRect"},
        {{300, 300, 1, -15}, "invalidRect"},
    };
    for (const auto& [caret, reason] : cases) {
        EXPECT_EQ(Extractor::caretRectRejectionReason(caret, compose), reason)
            << caret.x << "," << caret.y << " " << caret.width << "x" << caret.height;
    }
}

std::vector<std::string> tailTexts(const GoogleDocsFontCalibrationSuffixes& suffixes) {
    std::vector<std::string> texts;
    for (const auto& suffix : suffixes.suffixes) texts.push_back(suffix.text);
    return texts;
}

std::string words(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) text += index == 0 ? "w" : " w";
    return text;
}

// The caret's paragraph is read back from the caret; a line break is a whole character there, so
// a mark after it starts the paragraph and CR LF ends the one before.
TEST(GoogleDocsParagraphBeforeCaret, IsReadBackToTheLastNewlineCharacter) {
    struct Case {
        std::string text;
        int64_t caret;
        std::optional<std::string> paragraph;
    };
    const std::vector<Case> cases = {
        {"first\nsecond line", 17, "second line"},
        {"first\r\nsecond", 13, "second"},
        {"first\n\u0301second", 13, "\u0301second"},
        {"one\u2028two", 7, "two"},
        {"caf\u00E9 ends\n", 10, ""},
        {"no break at all", 8, "no break"},
        {"\U0001F600 emoji", 1, std::nullopt},  // inside the surrogate pair
        {"short", 6, std::nullopt},
        {"short", -1, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Extractor::paragraphPrefixBeforeCaret(testCase.text, {testCase.caret, 0}), testCase.paragraph)
            << ::testing::PrintToString(testCase.text) << " at " << testCase.caret;
    }
}

TEST(GoogleDocsWidthCalibration, CollectsTailsAtWordStartsAndInsideTheCurrentWord) {
    // Word starts, then every start inside the current word; the word's own start is tried once.
    const auto suffixes = Extractor::calibrationSuffixes("\nplan  plan", true);
    EXPECT_EQ(tailTexts(suffixes), (std::vector<std::string>{"plan  plan", " plan", "plan", "lan", "an", "n"}));
    EXPECT_EQ(suffixes.currentTokenStartIndex, std::optional<std::size_t>(2));
    EXPECT_TRUE(suffixes.suffixes[0].startsAtParagraphStart);
    EXPECT_FALSE(suffixes.suffixes[2].startsAtParagraphStart);
    EXPECT_FALSE(suffixes.isExactWindow);

    // Trailing white space: no current word, and the blank tail is dropped.
    EXPECT_EQ(tailTexts(Extractor::calibrationSuffixes("go on ", true)), (std::vector<std::string>{"go on ", "on "}));
    EXPECT_TRUE(Extractor::calibrationSuffixes("\n\n", true).suffixes.empty());
}

TEST(GoogleDocsWidthCalibration, BoundsTheWordAndTheWindowOfStarts) {
    const std::string word80(80, 'x');
    const std::string word81(81, 'x');
    const auto longWord = Extractor::calibrationSuffixes(word80, true);
    EXPECT_EQ(longWord.suffixes.size(), 80u);
    EXPECT_TRUE(longWord.isExactWindow);
    EXPECT_TRUE(Extractor::calibrationSuffixes("a " + word81, true).suffixes.empty());
    EXPECT_EQ(Extractor::calibratedFontSize("a " + word81, {83, 0}, caretAt(canvasMinX + 300), canvas()), std::nullopt);

    const auto exact = Extractor::calibrationSuffixes(words(80), true);
    EXPECT_TRUE(exact.isExactWindow);
    EXPECT_EQ(exact.suffixes.size(), 80u);
    EXPECT_EQ(exact.currentTokenStartIndex, std::optional<std::size_t>(79));

    const auto cut = Extractor::calibrationSuffixes(words(100), true);
    EXPECT_FALSE(cut.isExactWindow);
    ASSERT_EQ(cut.suffixes.size(), 80u);
    EXPECT_EQ(cut.suffixes.front().text, words(80));  // the starts nearest the caret
    EXPECT_FALSE(cut.suffixes.front().startsAtParagraphStart);
    EXPECT_TRUE(Extractor::calibrationSuffixes(words(100), false).suffixes.empty());
}

TEST(GoogleDocsWidthCalibration, ProvesTheSizeOfOneLineAndOfALineBrokenInsideAWord) {
    const double target = 14;
    const double height = desktop::Font::named("Arial", target)->defaultLineHeight() + 0.5;
    // One line: the whole paragraph is the tail.
    const std::string line = "Notes\nThe plan";
    const auto oneLine = Extractor::calibratedFontSize(line, caretAtEnd(line),
                                                       caretAt(canvasMinX + arialWidth("The plan", target), height), canvas());
    ASSERT_TRUE(oneLine);
    EXPECT_NEAR(*oneLine, target, 1e-3);

    // A word wider than the line breaks inside itself, so the caret's line starts mid-word.
    const std::string word(60, 'm');
    const double narrow = 300;
    const auto perLine = static_cast<std::size_t>(narrow / arialWidth("m", target));
    const std::string wrappedLast = Extractor::wrappedLineSuffix(word, "Arial", target, narrow);
    EXPECT_EQ(wrappedLast, std::string(60 % perLine == 0 ? perLine : 60 % perLine, 'm'));
    EXPECT_EQ(Extractor::wrappedLineSuffix("ab " + word, "Arial", target, narrow), wrappedLast);
    // A run of one letter fits many sizes; whichever is chosen wraps its tail onto the caret's line.
    const SuggestionRect narrowCanvas{canvasMinX, 256, narrow, 900};
    const double distance = arialWidth(wrappedLast, target);
    const auto broken = Extractor::calibratedFontSize(word, caretAtEnd(word), caretAt(canvasMinX + distance, height),
                                                      narrowCanvas);
    ASSERT_TRUE(broken);
    EXPECT_NEAR(arialWidth(Extractor::wrappedLineSuffix(word, "Arial", *broken, narrow), *broken), distance, 0.01);
}

// Once a paragraph wraps, a longer tail at a smaller size can fill the caret's distance and wrap
// onto the caret's line too, the more so where words repeat; the text's own size wins at every
// step of the words typed on its third line.
TEST(GoogleDocsWidthCalibration, ProvesTheTextsSizeAtEveryStepOfAWrappedParagraphsLastLine) {
    const std::string paragraph =
        "Next steps are due on Friday and the design team will share the slides with the sales lead once the date "
        "is confirmed so please let me kn every d and every d and the per so the per and the per so the per and the "
        "per so the per and the person";
    const std::size_t thirdLine = paragraph.find("per so the per and the per so the per and the person");
    ASSERT_EQ(Extractor::wrappedLineSuffix(paragraph, "Arial", visualSize, canvasWidth), paragraph.substr(thirdLine));
    for (std::size_t length = thirdLine + 1; length <= paragraph.size(); ++length) {
        const std::string prefix = paragraph.substr(0, length);
        SCOPED_TRACE(prefix.substr(thirdLine));
        const std::string text = "Quarterly notes\n" + prefix;
        const double distance = arialWidth(Extractor::wrappedLineSuffix(prefix, "Arial", visualSize, canvasWidth), visualSize);
        const auto size = Extractor::calibratedFontSize(text, caretAtEnd(text), caretAt(canvasMinX + distance), canvas());
        ASSERT_TRUE(size);
        EXPECT_NEAR(*size, visualSize, 1e-3);
    }
}

TEST(GoogleDocsWidthCalibration, RejectsSizesWhoseLineHeightDoesNotFitTheCaret) {
    const double lineHeight = desktop::Font::named("Arial", visualSize)->defaultLineHeight();
    EXPECT_TRUE(Extractor::isPlausibleCalibratedFont(lineHeight, lineHeight));
    EXPECT_TRUE(Extractor::isPlausibleCalibratedFont(lineHeight, 2 * lineHeight));
    EXPECT_FALSE(Extractor::isPlausibleCalibratedFont(lineHeight, 2 * lineHeight + 0.01));
    EXPECT_FALSE(Extractor::isPlausibleCalibratedFont(lineHeight + 0.01, lineHeight));
    // A few units in the last place above the caret still pass.
    const double ulp = GoogleDocsTextMetrics::unitInTheLastPlace(lineHeight);
    EXPECT_TRUE(Extractor::isPlausibleCalibratedFont(lineHeight + 8 * ulp, lineHeight));
    EXPECT_FALSE(Extractor::isPlausibleCalibratedFont(lineHeight + 9 * ulp, lineHeight));

    // The fixture's caret at half its height: 14.67 points no longer fits; nothing else does.
    EXPECT_EQ(Extractor::calibratedFontSize(documentText, caretAtEnd(documentText), caretAt(caretMinX, 8), canvas()),
              std::nullopt);
}

TEST(GoogleDocsWidthCalibration, ChoosesAmongConsistentTails) {
    const auto candidate = [](std::size_t index, double size, double lineHeight, double error, bool atStart = false) {
        return GoogleDocsFontCalibrationCandidate{index, atStart, size, lineHeight, error};
    };
    const GoogleDocsFontCalibrationSuffixes window{.suffixes = {}, .currentTokenStartIndex = 0, .isExactWindow = false};
    // Only the tails whose line height fits the caret best (within a quarter point of the best)
    // are chosen from, however early a worse one comes: a small size that fits the distance
    // with a longer tail is not the text's.
    EXPECT_EQ(Extractor::chosenCalibrationFontSize({candidate(1, 10, 11, 2), candidate(2, 11, 12, 1.9),
                                                    candidate(3, 14, 16, 0.1)},
                                                   window, "a b c", 20, 600),
              std::optional<double>(14));
    EXPECT_EQ(Extractor::chosenCalibrationFontSize({candidate(0, 7.9, 9, 8, true), candidate(5, 14.7, 16.9, 0.1)},
                                                   window, "a b c", 17, 600),
              std::optional<double>(14.7));
    EXPECT_EQ(Extractor::chosenCalibrationFontSize({candidate(1, 10, 11, 0.1), candidate(2, 10.5, 12, 0.5)}, window,
                                                   "a b c", 20, 600),
              std::optional<double>(10));
    // Among those, the walk moves on while the size steps stay small and the error does not grow
    // by more than a quarter point.
    EXPECT_EQ(Extractor::chosenCalibrationFontSize({candidate(1, 10, 11, 0.3), candidate(2, 10.5, 12, 0.2),
                                                    candidate(3, 11, 12.5, 0.1), candidate(4, 13, 15, 0.2)},
                                                   window, "a b c", 20, 600),
              std::optional<double>(11));
    EXPECT_EQ(Extractor::chosenCalibrationFontSize({}, window, "a", 20, 600), std::nullopt);

    // An exact window prefers the first tail past the paragraph start when its size is near.
    const std::vector<GoogleDocsFontCalibrationCandidate> startAndNext{candidate(0, 10, 11, 3),
                                                                       candidate(4, 11, 12, 2)};
    EXPECT_EQ(Extractor::selectedExactWindowCalibrationFontSize(startAndNext, 3, 20), std::optional<double>(11));
    EXPECT_EQ(Extractor::selectedExactWindowCalibrationFontSize(startAndNext, 0, 20), std::optional<double>(10));
    // Observed height of two default lines or more: the first does not fit, the next one does.
    EXPECT_EQ(Extractor::selectedExactWindowCalibrationFontSize(startAndNext, 0, 22), std::optional<double>(11));
    EXPECT_EQ(Extractor::selectedExactWindowCalibrationFontSize({candidate(2, 10, 11, 3)}, 0, 22), std::nullopt);
    EXPECT_EQ(Extractor::selectedExactWindowCalibrationFontSize({candidate(0, 10, 11, 3), candidate(4, 12, 13, 2)}, 3, 20),
              std::optional<double>(10));
}

TEST(GoogleDocsSafariToolbarFontSize, ParsesTheTextsTheToolbarShows) {
    struct Case {
        const char* text;
        std::optional<double> size;
    };
    const std::vector<Case> cases{
        {"11", 11},
        {" 11.5 ", 11.5},
        {"Font size 12", 12},
        {"FONT SIZE: 9.5 pt", 9.5},
        {"12 pt", std::nullopt},
        {"0", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-11", std::nullopt},
        {"Font size 0 or 14", 14},
    };
    for (const auto& [input, size] : cases) EXPECT_EQ(ToolbarReader::parseFontSize(input), size) << input;
    EXPECT_EQ(ToolbarReader::positiveFontSize(" 11"), std::nullopt);
}

TEST_F(GoogleDocsSafariPlacementTest, FindsTheToolbarSizeWithinTenLevelsAndTheFirst120Children) {
    EXPECT_EQ(ToolbarReader::fontSize(*candidate->fontSizeElement, reader, 0), std::optional<double>(11));

    // A chain of ten groups below the control ends in the size; one more level hides it.
    setString("font-size", "AXValue", "Size");
    std::string parent = "font-size";
    for (int level = 1; level <= 10; ++level) parent = addChild(parent, {{"AXRole", "AXGroup"}});
    const std::string leaf = addChild(parent, {{"AXRole", "AXStaticText"}});
    setString(leaf, "AXDescription", "Font size 12");
    EXPECT_EQ(ToolbarReader::fontSize(*candidate->fontSizeElement, reader, 0), std::nullopt);
    setString(parent, "AXTitle", "10");
    EXPECT_EQ(ToolbarReader::fontSize(*candidate->fontSizeElement, reader, 0), std::optional<double>(10));

    // The 120th child is searched, the 121st is not.
    for (const int position : {120, 121}) {
        const std::string wide = addChild("docs-toolbar", {{"AXRole", "AXGroup"}});
        for (int index = 1; index < position; ++index) addChild(wide, {{"AXRole", "AXStaticText"}});
        addChild(wide, {{"AXRole", "AXStaticText"}, {"AXValue", "14"}});
        EXPECT_EQ(ToolbarReader::fontSize(element(wide), reader, 0),
                  position == 120 ? std::optional<double>(14) : std::nullopt)
            << position;
    }
}

}  // namespace
}  // namespace corvaline::testing
