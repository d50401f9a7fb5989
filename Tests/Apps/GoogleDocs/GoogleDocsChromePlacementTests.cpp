#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementExtractor.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementFailureClassifier.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Typesetter.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Extractor = GoogleDocsChromePlacementExtractor;
using Reason = GoogleDocsChromePlacementRejectionReason;
using ColumnReason = GoogleDocsChromeParagraphColumnProofRejectionReason;
using TerminalReason = GoogleDocsChromeTerminalParagraphPlacementRejectionReason;
using ToolbarReason = GoogleDocsChromeToolbarTextStyleRejectionReason;
using Read = GoogleDocsPlacementRead;

// The Arial fixtures: a paragraph of two lines reflowed at the hidden text area's 625 points,
// its text column 96 points into an 816-point page (99.2109375 into the 801-point copy), both
// starting at x 296; the caret at the end of the second line.
constexpr double arialSize = 10 * 1.3333333333333333;
constexpr double columnLeft = 296;
constexpr double hiddenWidth = 625;
const std::string line1 =
    "The plan for the next quarter keeps the launch on schedule and moves the review of the design budget to ";
const std::string line2 = "the first week of the month, so that the team can read the notes";
const std::string arialText = "Quarterly notes\n" + line1 + line2;

// The Calibri fixture: the Word document end with a last paragraph of two lines, measured with
// Arial at the visual size of 11 points; its visible line starts at x 292.
constexpr double rendererSize = 11 * 1.3333333333333333;
constexpr double calibriLineLeft = 292;
const std::string fragment1 = "Next steps for the launch review: confirm the date with the design team and ask the sales lead ";
const std::string fragment2 = "to share the notes";
const std::string calibriDraft = "Quarterly notes\n" + fragment1 + fragment2;

int64_t units(const std::string& text) { return static_cast<int64_t>(text::utf16Length(text)); }
double width(const std::string& text, double size) { return desktop::Font::named("Arial", size)->width(text); }

GoogleDocsChromeToolbarTextStyle style(std::string fontName = "Arial", double pointSize = 10, double zoomScale = 1) {
    return GoogleDocsChromeToolbarTextStyle{.fontName = std::move(fontName), .documentPointSize = pointSize, .docsZoomScale = zoomScale};
}

class GoogleDocsChromePlacementTest : public GoogleDocsPageTest {
protected:
    void open(std::string_view fixture) {
        if (processIdentifier != 0) desktop.terminate(processIdentifier);
        launch("Chrome/" + std::string(fixture));
        candidate = discover(GoogleDocsBrowserKind::chrome);
        ASSERT_TRUE(candidate);
        ASSERT_TRUE(is(candidate->caretElement, "caret"));
        ASSERT_TRUE(is(candidate->pageContentElement, "page-content"));
    }

    void setFrame(std::string_view id, const SuggestionRect& frame) {
        host->setAttribute(processIdentifier, id, "AXPosition", ax::Answer::of(ax::Value::point({frame.x, frame.y})));
        host->setAttribute(processIdentifier, id, "AXSize", ax::Answer::of(ax::Value::size({frame.width, frame.height})));
    }
    SuggestionRect frameOf(std::string_view id) const { return suggestionRect(*reader.frame(element(id), 0.025f)); }
    SuggestionRect caret() const {
        auto rect = frameOf("caret");
        rect.width = 0;
        return rect;
    }
    // The selected text-marker range of the hidden text area, bounded by `bounds`.
    void setMarkerRangeBounds(const SuggestionRect& bounds) {
        host->modifyElement(processIdentifier, "text-target", [&](ax::SimulatedElement& target) {
            target.attributes.insert_or_assign(
                "AXSelectedTextMarkerRange", ax::Answer::of(ax::Value::textMarkerRange({{"start"}, {"end"}})));
            target.parameterized["AXBoundsForTextMarkerRange"] = {
                {.parameter = std::nullopt,
                 .answer = ax::Answer::of(ax::Value::rect({{bounds.x, bounds.y}, {bounds.width, bounds.height}}))}};
        });
    }

    std::optional<GoogleDocsPlacementExtraction> extract(
        const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarStyle,
        const std::optional<std::string>& text = arialText, GoogleDocsTextRange reported = {units(arialText), 0},
        const std::optional<std::string>& marker = std::nullopt) {
        return Extractor::extract(*candidate, reported, text, std::nullopt, toolbarStyle, marker, rejection, reader);
    }
    std::optional<GoogleDocsPlacementExtraction> build(const SuggestionRect& caretRect,
                                                       const GoogleDocsChromeToolbarTextStyle& toolbarStyle,
                                                       const std::string& text) {
        return Extractor::buildExtraction(
            caretRect, *candidate, {units(text), 0}, text, toolbarStyle, std::nullopt,
            rejection, reader, [] { return std::nullopt; }, "kixCurrentUserCursorCaret");
    }
    std::optional<Reason> reason() const { return rejection ? std::optional(rejection->reason) : std::nullopt; }

    GoogleDocsSelectionResolution resolveCalibri() {
        return GoogleDocsChromeSelectionResolver().resolve(*candidate, {units(calibriDraft), 0}, reader);
    }
    GoogleDocsPlacementRead readCalibri(const GoogleDocsSelectionResolution& selection) {
        GoogleDocsDraftRead draft;
        draft.userDraft = calibriDraft;
        const GoogleDocsPlacementReading& hostReader = placementReader;
        return hostReader.placementRead(*candidate, selection, draft, "surface", reader);
    }

    // The Arial checks a read makes, one change of the laid-out paragraph each, with the reason
    // the read refuses it (and the column proof's own, where that proof refuses); the changes the
    // read accepts expect no reason.
    struct ArialCheck {
        const char* name;
        const char* fixture;
        std::function<std::optional<GoogleDocsPlacementExtraction>(GoogleDocsChromePlacementTest&)> run;
        std::optional<Reason> reason;
        std::optional<ColumnReason> columnReason = std::nullopt;
    };
    static const std::vector<ArialCheck> arialChecks;

    std::optional<Candidate> candidate;
    std::optional<GoogleDocsChromePlacementRejection> rejection;
    GoogleDocsChromePlacementReader placementReader;
};

const GoogleDocsChromeToolbarTextStyle arialStyle = style();
const std::string emptyParagraph = arialText + "\n";
const std::string shortLine = "Quarterly notes\nThe plan for the next quarter keeps the";

const std::vector<GoogleDocsChromePlacementTest::ArialCheck> GoogleDocsChromePlacementTest::arialChecks{
    {"as laid out", "arial-paragraph.json", [](GoogleDocsChromePlacementTest& test) { return test.extract(arialStyle); }, std::nullopt},
    {"selection of length 1", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) { return test.extract(arialStyle, arialText, {units(arialText) - 1, 1}); }, Reason::invalidSelection},
    {"caret element too wide, no marker range", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("caret", {test.caret().x, test.caret().y, 5, test.caret().height});
         return test.extract(arialStyle);
     },
     Reason::missingCaretGeometry},
    {"caret at the compose frame's right edge", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.x = test.candidate->composeFrame.maxX();
         return test.build(rect, arialStyle, arialText);
     },
     Reason::caretOutsideComposeFrame},
    {"no toolbar style", "arial-paragraph.json", [](GoogleDocsChromePlacementTest& test) { return test.extract(std::nullopt); }, Reason::toolbarStyleUnavailable},
    {"lower-case calibri takes the alias", "arial-paragraph.json", [](GoogleDocsChromePlacementTest& test) { return test.extract(style("calibri", 11)); },
     Reason::terminalParagraphMetricAliasUnauthorized},
    {"lower-case arial", "arial-paragraph.json", [](GoogleDocsChromePlacementTest& test) { return test.extract(style("arial")); },
     Reason::unsupportedChromePlacementProfile},
    {"bold calibri", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto bold = style("Calibri", 11);
         bold.isBold = true;
         return test.extract(bold);
     },
     Reason::toolbarStyleDoesNotMatchCaretMetrics},
    {"110 % zoom", "arial-paragraph.json", [](GoogleDocsChromePlacementTest& test) { return test.extract(style("Arial", 10, 1.1)); },
     Reason::toolbarStyleDoesNotMatchCaretMetrics},
    {"110 % zoom with a matching caret", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.height = desktop::Font::named("Arial", arialSize * 1.1)->defaultLineHeight() + 1;
         return test.build(rect, style("Arial", 10, 1.1), arialText);
     },
     Reason::unsupportedChromePlacementProfile},
    {"italic", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto italic = arialStyle;
         italic.isItalic = true;
         return test.extract(italic);
     },
     Reason::unsupportedChromeInlineStyle},
    {"no page frame", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("page-content", {200, 250, 0, 1056});
         return test.extract(arialStyle);
     },
     Reason::missingPageContentFrame},
    {"hidden width 625.3", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("text-target", {296, 300, 625.3, 80});
         return test.extract(arialStyle);
     },
     Reason::unprovenChromePhysicalScale},
    {"hidden width 624.8", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("text-target", {296, 300, 624.8, 80});
         return test.extract(arialStyle);
     },
     std::nullopt},
    {"hidden width past the page", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("text-target", {296, 300, 900, 80});
         return test.extract(arialStyle);
     },
     Reason::invalidHiddenDocumentInlineWidth},
    {"page 816.2", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("page-content", {200, 250, 816.2, 1056});
         return test.extract(arialStyle);
     },
     std::nullopt},
    {"page 801.25", "arial-paragraph-clipped-page.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("page-content", {196.7890625, 250, 801.25, 1056});
         return test.extract(arialStyle);
     },
     std::nullopt},
    {"page 808", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("page-content", {200, 250, 808, 1056});
         return test.extract(arialStyle);
     },
     Reason::unsupportedChromePageGeometry},
    {"no document text", "arial-paragraph.json", [](GoogleDocsChromePlacementTest& test) { return test.extract(arialStyle, std::nullopt); },
     Reason::missingNormalizedDocumentPrefix},
    {"caret inside a scalar", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) { return test.extract(arialStyle, "Quarterly notes \U0001F4DD", {units("Quarterly notes ") + 1, 0}); },
     Reason::currentLineReflowFailed},
    {"200-point line on the clipped page", "arial-paragraph-clipped-page.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.x = columnLeft + width("The plan for the next quarter keeps the", arialSize);
         return test.build(rect, arialStyle, shortLine);
     },
     Reason::insufficientLineWidthForColumnProof},
    {"200-point line on the full page", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.x = columnLeft + width("The plan for the next quarter keeps the", arialSize);
         return test.build(rect, arialStyle, shortLine);
     },
     Reason::paragraphColumnProofRejected, ColumnReason::paragraphSelectionLagging},
    {"empty paragraph on the clipped page", "arial-paragraph-clipped-page.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.x = columnLeft;
         return test.build(rect, arialStyle, emptyParagraph);
     },
     Reason::insufficientLineWidthForColumnProof},
    {"empty paragraph on the full page", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.x = columnLeft;
         return test.build(rect, arialStyle, emptyParagraph);
     },
     Reason::paragraphColumnProofRejected, ColumnReason::invalidExpectedMetrics},
    {"line start 1.3 off the column", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         auto rect = test.caret();
         rect.x += 1.3;
         return test.build(rect, arialStyle, arialText);
     },
     Reason::lineStartDoesNotMatchPhysicalProfile},
    {"paragraph 15th from the end of 30", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         for (int index = 0; index < 14; ++index) {
             const auto id = test.addChild("text-target", {{"AXRole", "AXGroup"}});
             test.setFrame(id, {296, 400.0 + index, 300, 17});
         }
         for (int index = 0; index < 14; ++index) {
             test.host->modifyElement(test.processIdentifier, "text-target", [&](ax::SimulatedElement& target) {
                 target.children.insert(target.children.begin(), target.children.front());
             });
         }
         return test.extract(arialStyle);
     },
     Reason::paragraphColumnProofRejected, ColumnReason::unsupportedParagraphColumnWidth},
    {"line 0.3 off the paragraph edge", "arial-paragraph.json",
     [](GoogleDocsChromePlacementTest& test) {
         test.setFrame("line-2", {columnLeft + 0.3, 360, width(line2, arialSize), 17});
         return test.extract(arialStyle);
     },
     Reason::paragraphColumnProofRejected, ColumnReason::unsupportedCurrentLineOrigin},
};

// The fixtures' geometry is computed from the desktop's metrics; a metric change fails here
// instead of moving the proofs below.
TEST_F(GoogleDocsChromePlacementTest, FixturesMatchTheDesktopMetrics) {
    for (const auto& [fixture, inset] : {std::pair{"arial-paragraph.json", 96.0}, {"arial-paragraph-clipped-page.json", 99.2109375}}) {
        SCOPED_TRACE(fixture);
        open(fixture);
        EXPECT_EQ(reader.stringAttribute("AXValue", candidate->element, 0.03f), arialText);
        EXPECT_DOUBLE_EQ(frameOf("page-content").x + inset, columnLeft);
        EXPECT_EQ(frameOf("text-target").width, hiddenWidth);
        const auto paragraph = *desktop::Typesetter::make(line1 + line2, *desktop::Font::named("Arial", arialSize));
        EXPECT_EQ(paragraph.suggestLineBreak(0, hiddenWidth), units(line1));
        EXPECT_EQ(paragraph.suggestLineBreak(units(line1), hiddenWidth), units(line2));
        EXPECT_NEAR(frameOf("line-1").width, width(line1, arialSize), 1e-9);
        EXPECT_NEAR(frameOf("line-2").width, width(line2, arialSize), 1e-9);
        EXPECT_LE(std::abs(frameOf("line-1").maxX() - frameOf("paragraph").maxX()), 1.25);
        EXPECT_NEAR(caret().x, columnLeft + width(line2, arialSize), 1e-9);
        EXPECT_TRUE(style().visualFontSize(caret().height));
    }
    open("calibri-document-end.json");
    EXPECT_NEAR(frameOf("fragment-1").width, width(fragment1, rendererSize), 1e-9);
    EXPECT_NEAR(frameOf("fragment-2").width, width(fragment2, rendererSize), 1e-9);
    EXPECT_NEAR(caret().x, calibriLineLeft + width(fragment2, rendererSize), 1e-9);
    EXPECT_GE(units(fragment1), 24);
    EXPECT_LE(std::abs(desktop::Font::named("Arial", rendererSize)->defaultLineHeight() - caret().height), 2);
}

TEST_F(GoogleDocsChromePlacementTest, PlacesArialToTheProvenColumnEdgeWithinItsReadBound) {
    for (const auto* fixture : {"arial-paragraph.json", "arial-paragraph-clipped-page.json"}) {
        SCOPED_TRACE(fixture);
        open(fixture);
        host->clearRequests();
        const auto read = placementReader.placementRead(*candidate, {units(arialText), 0}, arialText, std::nullopt,
                                                        std::nullopt, reader);
        const auto requests = host->requests();
        const auto* extraction = read.extraction();
        ASSERT_TRUE(extraction);
        EXPECT_EQ(extraction->source, "kixCurrentUserCursorCaret");
        EXPECT_EQ(extraction->fontSizeSource, GoogleDocsPlacementFontSizeSource::toolbarStyle);
        const auto& placement = extraction->placement;
        EXPECT_EQ(placement.caretRect, caret());
        EXPECT_EQ(placement.composeFrame, candidate->composeFrame);
        EXPECT_NEAR(placement.remainingInlineWidth, columnLeft + hiddenWidth - 0.5 - caret().x, 1e-9);
        EXPECT_EQ(placement.fontName, std::optional<std::string>("Arial"));
        EXPECT_EQ(placement.fontSize, std::optional<double>(arialSize));
        EXPECT_EQ(placement.lineHeight, std::optional<double>(caret().height));

        // One caret source, the page, the hidden text area, the toolbar, and the bounded column
        // proof: nothing else, every read with its own 0.025 s.
        const std::set<std::string> toolbar{"font-family", "font-menu", "font-arial", "font-calibri", "font-georgia",
                                            "font-size", "zoom", "bold", "italic", "underline"};
        std::map<std::string, int> frameReads;
        for (const auto& request : requests) {
            EXPECT_FLOAT_EQ(request.timeoutSeconds, 0.025f) << request.elementId << " " << request.attribute;
            if (request.attribute == "AXSize") ++frameReads[request.elementId];
            EXPECT_TRUE(toolbar.contains(request.elementId) || request.elementId == "caret" ||
                        request.elementId == "page-content" || request.elementId == "text-target" ||
                        request.elementId.find("paragraph") != std::string::npos ||
                        request.elementId.starts_with("line-"))
                << request.elementId << " " << request.attribute;
            EXPECT_NE(request.attribute, "AXSelectedTextMarkerRange");
        }
        EXPECT_EQ(frameReads["caret"], 1);
        EXPECT_EQ(frameReads["page-content"], 1);
        EXPECT_EQ(frameReads["text-target"], 1);
        EXPECT_LE(frameReads["title-paragraph"] + frameReads["paragraph"], 12);
        EXPECT_LE(frameReads["line-1"] + frameReads["line-2"], 12);
    }

    // The reading core's read puts the caret at the end of the user's draft.
    open("arial-paragraph.json");
    GoogleDocsSelectionResolution selection;
    selection.reportedSelectedRange = {units(arialText), 0};
    GoogleDocsDraftRead draft;
    draft.userDraft = arialText;
    const GoogleDocsPlacementReading& hostReader = placementReader;
    const auto read = hostReader.placementRead(*candidate, selection, draft, "surface", reader);
    ASSERT_TRUE(read.extraction());
    EXPECT_NEAR(read.extraction()->placement.remainingInlineWidth, columnLeft + hiddenWidth - 0.5 - caret().x, 1e-9);

    // An empty draft reads nothing.
    host->clearRequests();
    draft.userDraft.clear();
    EXPECT_EQ(hostReader.placementRead(*candidate, selection, draft, "surface", reader), Read::retryableUnavailable(false));
    EXPECT_TRUE(host->requests().empty());
}

TEST_F(GoogleDocsChromePlacementTest, PlacesCalibriAtTheAuthorizedDocumentEndWithTheRenderersFont) {
    open("calibri-document-end.json");
    const auto selection = resolveCalibri();
    ASSERT_TRUE(selection.terminalBoundaryRead.provenProof());
    EXPECT_EQ(selection.terminalBoundaryRead.provenProof()->markerIdentifier, docsMarker);

    const auto read = readCalibri(selection);
    const auto* extraction = read.extraction();
    ASSERT_TRUE(extraction);
    EXPECT_EQ(extraction->source, "kixCurrentUserCursorCaret+terminalParagraphMetricAlias");
    EXPECT_EQ(extraction->fontSizeSource, GoogleDocsPlacementFontSizeSource::hostTerminalParagraphMetric);
    const auto& placement = extraction->placement;
    EXPECT_EQ(placement.fontName, std::optional<std::string>("Arial"));
    EXPECT_EQ(placement.fontSize, std::optional<double>(rendererSize));
    EXPECT_EQ(placement.caretRect, caret());
    // To the earlier line's visible right edge less half a point.
    const double hiddenToVisible = caret().x - frameOf("fragment-2").maxX();
    EXPECT_NEAR(placement.remainingInlineWidth, hiddenToVisible + frameOf("fragment-1").maxX() - 0.5 - caret().x, 1e-9);

    // A keystroke between the read and the re-read moves the paragraph selection.
    const auto movedSelection = [&] {
        answerInTurn("semantic-group", "AXSelectedTextRange",
                     {ax::Answer::of(ax::Value::range({units(fragment1 + fragment2), 0})),
                      ax::Answer::of(ax::Value::range({units(fragment1 + fragment2) + 1, 0}))});
    };
    movedSelection();
    EXPECT_FALSE(extract(style("Calibri", 11), calibriDraft, {units(calibriDraft), 0}, std::string(docsMarker)));
    ASSERT_EQ(reason(), Reason::terminalParagraphPlacementProofRejected);
    ASSERT_TRUE(rejection->terminalParagraphProofRejection);
    EXPECT_EQ(rejection->terminalParagraphProofRejection->reason, TerminalReason::paragraphSelectionChanged);
    EXPECT_EQ(rejection->physicalProfile, std::optional<std::string>("terminalParagraphMetricAlias"));
    EXPECT_EQ(rejection->pageFrame, frameOf("page-content"));
    movedSelection();
    EXPECT_EQ(readCalibri(selection), Read::retryableUnavailable(false));
}

// The caret's paragraph starts after the last break of any kind and is reflowed on its own.
TEST(GoogleDocsChromeVisualLine, ReflowsTheCaretsParagraphAtTheInlineWidth) {
    const std::string paragraph = line1 + line2;
    const GoogleDocsCurrentVisualLineMetrics twoLines{
        .currentLineWidth = width(line2, arialSize),
        .currentLineUTF16Length = units(line2),
        .paragraphCaretUTF16Location = units(paragraph),
    };
    for (const std::string breakText : {"\n", "\r\n", "\r", "\u2028", "\u2029", "\u0085", "\v", "\f"}) {
        const std::string text = "Quarterly notes" + breakText + paragraph;
        const auto metrics = Extractor::currentVisualLineMetrics(text, {units(text), 0}, hiddenWidth, "Arial", arialSize);
        ASSERT_TRUE(metrics) << units(breakText);
        EXPECT_NEAR(metrics->currentLineWidth, twoLines.currentLineWidth, 1e-9);
        EXPECT_EQ(metrics->currentLineUTF16Length, twoLines.currentLineUTF16Length);
        EXPECT_EQ(metrics->paragraphCaretUTF16Location, twoLines.paragraphCaretUTF16Location);
    }
    // Only the text before the caret counts; a paragraph without a break before it is the prefix.
    const auto firstWords = Extractor::currentVisualLineMetrics(paragraph, {8, 0}, hiddenWidth, "Arial", arialSize);
    ASSERT_TRUE(firstWords);
    EXPECT_NEAR(firstWords->currentLineWidth, width("The plan", arialSize), 1e-9);
    EXPECT_EQ(firstWords->paragraphCaretUTF16Location, 8);
    EXPECT_EQ(Extractor::currentVisualLineMetrics(arialText + "\n", {units(arialText) + 1, 0}, hiddenWidth, "Arial",
                                                  arialSize),
              GoogleDocsCurrentVisualLineMetrics{});

    EXPECT_FALSE(Extractor::currentVisualLineMetrics(arialText, {units(arialText) - 1, 1}, hiddenWidth, "Arial", arialSize));
    EXPECT_FALSE(Extractor::currentVisualLineMetrics(arialText, {units(arialText) + 1, 0}, hiddenWidth, "Arial", arialSize));
    EXPECT_FALSE(Extractor::currentVisualLineMetrics(arialText, {units(arialText), 0}, 0, "Arial", arialSize));
    EXPECT_FALSE(Extractor::currentVisualLineMetrics(arialText, {units(arialText), 0}, hiddenWidth, "Nonexistent Sans",
                                                     arialSize));

    // Profiles by page width, the first one within a quarter point.
    for (const auto& [pageWidth, profile] : std::vector<std::pair<double, std::optional<std::string_view>>>{
             {816, "fullPage816"}, {816.25, "fullPage816"}, {815.74, std::nullopt}, {801.25, "clippedPage801"}, {808, std::nullopt}}) {
        const auto chosen = Extractor::physicalPlacementProfile(pageWidth);
        EXPECT_EQ(chosen ? std::optional(chosen->diagnosticName) : std::nullopt, profile) << pageWidth;
    }
}

// Every placement reason, and every nested column and terminal reason, through the outcome.
TEST(GoogleDocsChromePlacementOutcome, MapsEveryReasonToItsOutcomeAndCandidateInvalidation) {
    const std::set<Reason> retryable{
        Reason::missingCaretGeometry,
        Reason::caretOutsideComposeFrame,
        Reason::missingVisualFontSize,
        Reason::missingPageContentFrame,
        Reason::missingHiddenDocumentFrame,
        Reason::invalidHiddenDocumentInlineWidth,
        Reason::missingNormalizedDocumentPrefix,
        Reason::lineStartDoesNotMatchPhysicalProfile,
        Reason::caretOutsideVisibleCanvas,
        // Without their toolbar reason, caret height or nested rejection:
        Reason::toolbarStyleUnavailable,
        Reason::paragraphColumnProofRejected,
        Reason::terminalParagraphPlacementProofRejected,
    };
    const std::set<Reason> structural{Reason::missingCaretGeometry, Reason::caretOutsideComposeFrame,
                                      Reason::missingPageContentFrame, Reason::missingHiddenDocumentFrame,
                                      Reason::invalidHiddenDocumentInlineWidth};
    const auto outcome = [](const std::optional<GoogleDocsChromePlacementRejection>& rejection,
                            const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbar = std::nullopt) {
        return GoogleDocsChromePlacementReader::unavailableRead(rejection, toolbar);
    };
    EXPECT_EQ(outcome(std::nullopt), Read::retryableUnavailable(false));
    for (const auto reason : allGoogleDocsChromePlacementRejectionReasons) {
        SCOPED_TRACE(name(reason));
        EXPECT_EQ(fromRawValue<GoogleDocsChromePlacementRejectionReason>(name(reason)), reason);
        const bool invalidates = structural.contains(reason);
        EXPECT_EQ(outcome(GoogleDocsChromePlacementRejection{.reason = reason}),
                  retryable.contains(reason) ? Read::retryableUnavailable(invalidates)
                                             : Read::definitiveUnavailable(invalidates));
    }
    EXPECT_EQ(fromRawValue<GoogleDocsChromePlacementRejectionReason>("InvalidSelection"), std::nullopt);

    // The toolbar's own values are definitive; a toolbar that lost a control also invalidates
    // the candidate, whatever the placement's reason.
    for (const auto toolbarReason : allGoogleDocsChromeToolbarTextStyleRejectionReasons) {
        SCOPED_TRACE(name(toolbarReason));
        const bool aboutValues = toolbarReason == ToolbarReason::fontUnavailableToAppKit ||
                                 toolbarReason == ToolbarReason::invalidToolbarNumericValue;
        GoogleDocsChromeToolbarTextStyleRead toolbar;
        toolbar.rejectionReason = toolbarReason;
        EXPECT_EQ(outcome(GoogleDocsChromePlacementRejection{.reason = Reason::toolbarStyleUnavailable}, toolbar),
                  aboutValues ? Read::definitiveUnavailable(false) : Read::retryableUnavailable(true));
        EXPECT_EQ(GoogleDocsChromePlacementFailureClassifier::invalidatesStructuralCandidate(
                      GoogleDocsChromePlacementRejection{.reason = Reason::missingHiddenDocumentFrame}, toolbar),
                  true);
        EXPECT_EQ(GoogleDocsChromePlacementFailureClassifier::invalidatesStructuralCandidate(
                      GoogleDocsChromePlacementRejection{.reason = Reason::unsupportedChromePageGeometry}, toolbar),
                  !aboutValues);
    }
    EXPECT_FALSE(GoogleDocsChromePlacementFailureClassifier::invalidatesStructuralCandidate(std::nullopt, std::nullopt));

    // A caret of two points or less may still grow to its line.
    for (const auto& [height, expected] : std::vector<std::pair<std::optional<double>, Read>>{
             {2.0, Read::retryableUnavailable(false)},
             {2.01, Read::definitiveUnavailable(false)},
             {std::nullopt, Read::definitiveUnavailable(false)}}) {
        EXPECT_EQ(outcome(GoogleDocsChromePlacementRejection{.reason = Reason::toolbarStyleDoesNotMatchCaretMetrics,
                                                             .caretLineHeight = height}),
                  expected);
    }

    const std::set<ColumnReason> definitiveColumn{
        ColumnReason::invalidExpectedMetrics, ColumnReason::focusedParagraphChildrenUnavailable,
        ColumnReason::unsupportedParagraphColumnWidth, ColumnReason::unsupportedParagraphRole,
        ColumnReason::unsupportedParagraphBlockQuote, ColumnReason::lineFragmentsUnavailable,
        ColumnReason::unsupportedCurrentLineRole, ColumnReason::unsupportedCurrentLineOrigin,
        ColumnReason::priorLineDoesNotReachColumnEdge};
    for (const auto columnReason : allGoogleDocsChromeParagraphColumnProofRejectionReasons) {
        SCOPED_TRACE(name(columnReason));
        GoogleDocsChromePlacementRejection rejection{.reason = Reason::paragraphColumnProofRejected};
        rejection.paragraphColumnProofRejection.emplace().reason = columnReason;
        EXPECT_EQ(outcome(rejection), definitiveColumn.contains(columnReason) ? Read::definitiveUnavailable(false)
                                                                              : Read::retryableUnavailable(false));
    }

    const std::set<TerminalReason> definitiveTerminal{
        TerminalReason::invalidCaretGeometry, TerminalReason::invalidPageGeometry, TerminalReason::caretOutsidePage,
        TerminalReason::authorizedMarkerIdentifierInvalid, TerminalReason::invalidRendererFontRequest,
        TerminalReason::rendererFontUnavailable, TerminalReason::rendererDefaultLineHeightUnavailable,
        TerminalReason::rendererLineHeightMismatch, TerminalReason::paragraphAttributedFontSizeMismatch,
        TerminalReason::documentChildrenUnavailable, TerminalReason::terminalDirectChildrenUnavailable,
        TerminalReason::unsupportedMarkerGroupRole, TerminalReason::markerChildrenUnavailable,
        TerminalReason::markerChildCountUnsupported, TerminalReason::unsupportedMarkerLeafRole,
        TerminalReason::markerLeafValueMismatch, TerminalReason::unsupportedParagraphGroupRole,
        TerminalReason::paragraphFragmentsUnavailable, TerminalReason::paragraphFragmentCountUnsupported,
        TerminalReason::unsupportedParagraphFragmentRole, TerminalReason::paragraphUTF16LengthOverflow,
        TerminalReason::invalidParagraphFragmentFrame, TerminalReason::currentFragmentTextEmpty,
        TerminalReason::currentFragmentRendererWidthMismatch, TerminalReason::currentFragmentRendererCaretMismatch,
        TerminalReason::priorLongFragmentUnavailable, TerminalReason::priorLongFragmentOriginMismatch,
        TerminalReason::priorLongFragmentRendererWidthMismatch, TerminalReason::inferredLineLeftOutsidePage,
        TerminalReason::conservativeRightEdgeUnavailable, TerminalReason::conservativeRightEdgeOutsidePage,
        TerminalReason::remainingInlineWidthUnavailable};
    EXPECT_EQ(definitiveTerminal.size(), 32u);
    for (const auto terminalReason : allGoogleDocsChromeTerminalParagraphPlacementRejectionReasons) {
        SCOPED_TRACE(name(terminalReason));
        GoogleDocsChromePlacementRejection rejection{.reason = Reason::terminalParagraphPlacementProofRejected};
        rejection.terminalParagraphProofRejection.emplace().reason = terminalReason;
        EXPECT_EQ(outcome(rejection), definitiveTerminal.contains(terminalReason) ? Read::definitiveUnavailable(false)
                                                                                  : Read::retryableUnavailable(false));
    }
}

TEST_F(GoogleDocsChromePlacementTest, RefusesEachArialCheckWithItsReason) {
    for (const auto& [caseName, fixture, run, expected, columnReason] : arialChecks) {
        SCOPED_TRACE(caseName);
        open(fixture);
        rejection = std::nullopt;
        const auto extraction = run(*this);
        EXPECT_EQ(extraction.has_value(), !expected);
        EXPECT_EQ(reason(), expected);
        if (columnReason) {
            ASSERT_TRUE(rejection && rejection->paragraphColumnProofRejection);
            EXPECT_EQ(rejection->paragraphColumnProofRejection->reason, *columnReason);
        }
    }
}

TEST_F(GoogleDocsChromePlacementTest, RecordsTheMeasurementsTakenBeforeEachCheck) {
    open("arial-paragraph.json");
    const auto arial = style();

    // Refused before any caret read.
    host->clearRequests();
    EXPECT_FALSE(extract(arial, arialText, {units(arialText) - 1, 1}));
    EXPECT_EQ(rejection, GoogleDocsChromePlacementRejection{.reason = Reason::invalidSelection});
    EXPECT_TRUE(host->requests().empty());

    // A caret element too wide for the caret check falls back to the selected text-marker range.
    setFrame("caret", {caret().x, caret().y, 5, caret().height});
    setMarkerRangeBounds({columnLeft + width(line2, arialSize), 360, 1, 16.33});
    const auto fallback = extract(arial);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->source, "selectedTextMarkerRange");
    EXPECT_EQ(fallback->placement.caretRect.width, 0);

    // The page's geometry and everything before it.
    open("arial-paragraph.json");
    setFrame("page-content", {200, 250, 808, 1056});
    EXPECT_FALSE(extract(arial));
    ASSERT_TRUE(rejection);
    EXPECT_EQ(rejection->caretLineHeight, std::optional<double>(caret().height));
    EXPECT_EQ(rejection->caretRect, caret());
    EXPECT_EQ(rejection->hiddenInlineWidth, std::optional<double>(hiddenWidth));
    EXPECT_EQ(rejection->pageFrame, frameOf("page-content"));
    EXPECT_EQ(rejection->physicalProfile, std::nullopt);
    EXPECT_EQ(rejection->currentLineWidth, std::nullopt);

    // The line start and its error on a failed column proof, with the proof's own rejection.
    open("arial-paragraph.json");
    setRange("paragraph", 10);
    EXPECT_FALSE(extract(arial));
    ASSERT_EQ(reason(), Reason::paragraphColumnProofRejected);
    EXPECT_EQ(rejection->physicalProfile, std::optional<std::string>("fullPage816"));
    EXPECT_NEAR(*rejection->currentLineWidth, width(line2, arialSize), 1e-9);
    EXPECT_DOUBLE_EQ(*rejection->standardLineLeft, columnLeft);
    EXPECT_NEAR(*rejection->inferredLineLeft, columnLeft, 1e-9);
    EXPECT_NEAR(*rejection->lineLeftError, 0, 1e-9);
    EXPECT_EQ(rejection->paragraphColumnProofRejection->reason, ColumnReason::paragraphSelectionLagging);
    EXPECT_EQ(rejection->paragraphColumnProofRejection->observedParagraphSelectionLocation, std::optional<int64_t>(10));
    EXPECT_EQ(rejection->terminalParagraphProofRejection, std::nullopt);

    // A caret beyond the proven column's edge has no room left, never a negative width: the
    // paragraph's first line alone, its start 1.2 points off the column.
    open("arial-paragraph.json");
    setRange("paragraph", units(line1));
    setRange("line-1", units(line1));
    auto beyond = caret();
    beyond.x = columnLeft + 1.2 + width(line1, arialSize);
    ASSERT_GT(beyond.x, columnLeft + hiddenWidth - 0.5);
    const std::string firstLineOnly = "Quarterly notes\n" + line1;
    const auto placed = build(beyond, arial, firstLineOnly);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->placement.remainingInlineWidth, 0);
}

TEST_F(GoogleDocsChromePlacementTest, RefusesTerminalParagraphsThatDoNotProve) {
    const auto calibri = style("Calibri", 11);
    const std::optional<std::string> marker(docsMarker);
    const auto run = [&] { return extract(calibri, calibriDraft, {units(calibriDraft), 0}, marker); };

    open("calibri-document-end.json");
    ASSERT_TRUE(run());
    EXPECT_FALSE(extract(calibri, calibriDraft, {units(calibriDraft), 0}, std::nullopt));
    EXPECT_EQ(reason(), Reason::terminalParagraphMetricAliasUnauthorized);
    EXPECT_EQ(rejection->caretRect, caret());

    // A single line has no earlier long line to bound it.
    host->modifyElement(processIdentifier, "semantic-group",
                        [](ax::SimulatedElement& group) { group.children.erase(group.children.begin()); });
    setRange("semantic-group", units(fragment2));
    host->modifyElement(processIdentifier, "semantic-group", [&](ax::SimulatedElement& group) {
        group.parameterized["AXAttributedStringForRange"].front().parameter = ax::Value::range({units(fragment2) - 1, 1});
    });
    EXPECT_FALSE(run());
    ASSERT_EQ(reason(), Reason::terminalParagraphPlacementProofRejected);
    EXPECT_EQ(rejection->terminalParagraphProofRejection->reason, TerminalReason::priorLongFragmentUnavailable);
    EXPECT_EQ(GoogleDocsChromePlacementReader::unavailableRead(rejection, std::nullopt), Read::definitiveUnavailable(false));

    // 65 fragments are more than the proof reads.
    open("calibri-document-end.json");
    for (int index = 0; index < 63; ++index) {
        host->modifyElement(processIdentifier, "semantic-group", [](ax::SimulatedElement& group) {
            group.children.insert(group.children.begin(), group.children.front());
        });
    }
    EXPECT_FALSE(run());
    ASSERT_EQ(reason(), Reason::terminalParagraphPlacementProofRejected);
    EXPECT_EQ(rejection->terminalParagraphProofRejection->reason, TerminalReason::paragraphFragmentCountUnsupported);
    EXPECT_EQ(rejection->terminalParagraphProofRejection->observation.paragraphFragmentCount, std::optional<int64_t>(65));

    // Without a page frame the alias cannot run.
    open("calibri-document-end.json");
    setFrame("page-content", {196, 250, 816, 0});
    EXPECT_FALSE(run());
    EXPECT_EQ(reason(), Reason::missingPageContentFrame);
}

}  // namespace
}  // namespace corvaline::testing
