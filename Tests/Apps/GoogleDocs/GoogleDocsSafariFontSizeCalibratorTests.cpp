#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsTextMetrics.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariFontSizeCalibrator.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariToolbarFontSizeReader.h"
#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Calibrator = GoogleDocsSafariFontSizeCalibrator;
using Source = GoogleDocsPlacementFontSizeSource;

constexpr std::string_view surface = "safari:docs:1AbC_dEf-123";
constexpr double lineHeight = 17;

double arialWidth(std::string_view text, double size) { return desktop::Font::named("Arial", size)->width(text); }
double arialLineHeight(double size) { return desktop::Font::named("Arial", size)->defaultLineHeight(); }

SuggestionPlacement placementAt(double x, double y = 300, std::optional<double> height = lineHeight,
                                std::optional<std::string> fontName = "Arial") {
    return SuggestionPlacement{.composeFrame = {80, 160, 816, 1056},
                               .caretRect = {x, y, 0, 17},
                               .remainingInlineWidth = 800 - x,
                               .lineHeight = height,
                               .fontName = std::move(fontName),
                               .fontSize = std::nullopt};
}

GoogleDocsPlacementExtraction extractionOf(SuggestionPlacement placement, Source source = Source::unresolved) {
    return GoogleDocsPlacementExtraction{.placement = std::move(placement), .source = "selectedTextMarkerRange", .fontSizeSource = source};
}

class GoogleDocsSafariFontSizeCalibratorTest : public GoogleDocsPageTest {
protected:
    // A paste of `text` at `size` on the caret's line.
    GoogleDocsSafariFontSizeProofOutcome paste(std::string_view text, double size, std::string_view surfaceID = surface) {
        const auto before = placementAt(300);
        return calibrator.recordPasteProof(surfaceID, text, before, placementAt(300 + arialWidth(text, size)));
    }

    Calibrator calibrator;
};

TEST_F(GoogleDocsSafariFontSizeCalibratorTest, APasteProofWinsOverTheWidthCalibratedSize) {
    launch("Safari/paragraph-arial.json");
    const auto candidate = discover(GoogleDocsBrowserKind::safari);
    ASSERT_TRUE(candidate);
    auto caret = suggestionRect(*reader.frame(element("caret"), 0.025f));
    caret.width = 0;
    const auto text = reader.stringAttribute("AXValue", candidate->element, 0.03f);
    std::optional<GoogleDocsNativePlacementRejection> rejection;
    const auto extraction = GoogleDocsNativePlacementExtractor::buildExtraction(
        caret, *candidate, {127, 0}, text, rejection, reader, "kixCurrentUserCursorCaret");
    ASSERT_TRUE(extraction);
    const auto toolbarSize = GoogleDocsSafariToolbarFontSizeReader::fontSize(*candidate->fontSizeElement, reader, 0);
    EXPECT_EQ(toolbarSize, std::optional<double>(11));

    // Nothing learned yet: the calibrated size stands.
    EXPECT_EQ(calibrator.resolve(*extraction, surface, toolbarSize), *extraction);

    // The system pastes "plan" and the caret advances by its width at 14 points.
    const auto before = extraction->placement;
    auto after = before;
    after.caretRect.x += arialWidth("plan", 14);
    const auto outcome = calibrator.recordPasteProof(surface, "plan", before, after);
    ASSERT_TRUE(outcome.proof);
    EXPECT_EQ(outcome.ignoredReason, std::nullopt);
    EXPECT_TRUE(outcome.proof->stored);
    EXPECT_NEAR(outcome.proof->fontSize, 14, 1e-3);
    EXPECT_EQ(outcome.proof->fontName, "Arial");
    EXPECT_EQ(outcome.proof->lineHeight, 17);
    EXPECT_EQ(outcome.proof->sampleWidth, outcome.proof->caretDeltaX);

    const auto resolved = calibrator.resolve(*extraction, surface, toolbarSize);
    EXPECT_EQ(resolved.fontSizeSource, Source::pasteProofCache);
    EXPECT_EQ(resolved.placement.fontSize, std::optional<double>(outcome.proof->fontSize));
    auto unchanged = resolved;
    unchanged.placement.fontSize = extraction->placement.fontSize;
    unchanged.fontSizeSource = extraction->fontSizeSource;
    EXPECT_EQ(unchanged, *extraction);  // only the size and its source moved

    // Another surface learned nothing.
    EXPECT_EQ(calibrator.resolve(*extraction, "safari:docs:other", toolbarSize), *extraction);
}

TEST_F(GoogleDocsSafariFontSizeCalibratorTest, IgnoresPastesThatProveNothing) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::string text;
        SuggestionPlacement before;
        SuggestionPlacement after;
        const char* reason;
    };
    const auto moved = [](std::string_view text, double size) { return placementAt(300 + arialWidth(text, size)); };
    auto noHeight = placementAt(300, 300, std::nullopt);
    noHeight.caretRect.height = 0;
    auto noHeightAfter = moved("plan", 14);
    noHeightAfter.lineHeight = std::nullopt;
    auto tall = placementAt(300, 300, 2);
    const std::vector<Case> cases{
        {"spaces only", "  \t", placementAt(300), moved("  \t", 14), "emptyText"},
        {"ends with a line break", "plan\n", placementAt(300), moved("plan", 14), "multilineText"},
        {"caret moved left", "plan", placementAt(300), placementAt(290), "invalidCaretDelta"},
        {"caret did not move", "plan", placementAt(300), placementAt(300), "invalidCaretDelta"},
        {"caret at infinity", "plan", placementAt(300), placementAt(infinity), "invalidCaretDelta"},
        {"next line, ranges touching", "plan", placementAt(300, 300), placementAt(320, 317), "differentLine"},
        {"no vertical range", "plan", placementAt(300, 300, 0), moved("plan", 14), "differentLine"},
        // Without a line height or a caret height there is no vertical range either, so the line
        // check refuses first and "missingLineHeight" is never reached from here.
        {"no line height", "plan", noHeight, noHeightAfter, "differentLine"},
        {"no font name", "plan", placementAt(300, 300, lineHeight, std::nullopt),
         placementAt(330, 300, lineHeight, std::nullopt), "missingFontName"},
        {"unknown font", "plan", placementAt(300, 300, lineHeight, "Nonexistent Sans"),
         placementAt(330, 300, lineHeight, "Nonexistent Sans"), "widthFitUnavailable"},
        {"fit taller than the line", "plan", tall, moved("plan", 14), "widthFitUnavailable"},
    };
    for (const auto& [name, text, before, after, reason] : cases) {
        const auto outcome = calibrator.recordPasteProof(surface, text, before, after);
        EXPECT_EQ(outcome, GoogleDocsSafariFontSizeProofOutcome::ignored(reason))
            << name << ": " << outcome.ignoredReason.value_or("proven");
    }
    // Nothing was cached by any of them; the name of the after-placement serves when the
    // before-placement has none.
    EXPECT_EQ(calibrator.resolve(extractionOf(placementAt(300)), surface, std::nullopt).fontSizeSource,
              Source::provisionalVisualSize);
    const auto named = calibrator.recordPasteProof(surface, "plan", placementAt(300, 300, lineHeight, std::nullopt),
                                                   moved("plan", 14));
    ASSERT_TRUE(named.proof);
    EXPECT_EQ(named.proof->fontName, "Arial");
}

TEST_F(GoogleDocsSafariFontSizeCalibratorTest, KeepsTheWidestSampleForAnUnchangedFontAndLineHeight) {
    const auto first = paste("quarterly", 14);
    ASSERT_TRUE(first.proof && first.proof->stored);

    // Narrower: the entry stays and the proof reports it.
    const auto narrower = paste("plan", 13);
    ASSERT_TRUE(narrower.proof);
    EXPECT_FALSE(narrower.proof->stored);
    EXPECT_EQ(narrower.proof->text, "plan");
    EXPECT_NEAR(narrower.proof->caretDeltaX, arialWidth("plan", 13), 1e-9);
    EXPECT_EQ(narrower.proof->fontSize, first.proof->fontSize);
    EXPECT_EQ(narrower.proof->sampleWidth, first.proof->sampleWidth);

    // As wide: replaces.
    const auto asWide = paste("quarterly", 14);
    ASSERT_TRUE(asWide.proof);
    EXPECT_TRUE(asWide.proof->stored);

    // A different line height replaces even when narrower.
    const auto before = placementAt(300, 300, 16.5);
    auto after = placementAt(300 + arialWidth("plan", 13), 300, 16.5);
    const auto otherHeight = calibrator.recordPasteProof(surface, "plan", before, after);
    ASSERT_TRUE(otherHeight.proof);
    EXPECT_TRUE(otherHeight.proof->stored);
    EXPECT_NEAR(otherHeight.proof->fontSize, 13, 1e-3);
}

TEST_F(GoogleDocsSafariFontSizeCalibratorTest, UsesTheCacheOnlyForTheSameFontAndLineHeight) {
    ASSERT_TRUE(paste("plan", 14).proof);
    const auto resolvedFor = [&](SuggestionPlacement placement) {
        return calibrator.resolve(extractionOf(std::move(placement), Source::widthCalibration), surface, 11);
    };
    auto calibrated = placementAt(300);
    calibrated.fontSize = 14.6;
    EXPECT_EQ(resolvedFor(calibrated).fontSizeSource, Source::pasteProofCache);

    const double ulp = GoogleDocsTextMetrics::unitInTheLastPlace(lineHeight);
    auto nearHeight = calibrated;
    nearHeight.lineHeight = lineHeight + 32 * ulp;
    EXPECT_EQ(resolvedFor(nearHeight).fontSizeSource, Source::pasteProofCache);

    auto otherHeight = calibrated;
    otherHeight.lineHeight = lineHeight + 0.01;
    const auto kept = resolvedFor(otherHeight);
    EXPECT_EQ(kept.fontSizeSource, Source::widthCalibration);
    EXPECT_EQ(kept.placement.fontSize, std::optional<double>(14.6));

    auto otherFont = calibrated;
    otherFont.fontName = "Calibri";
    EXPECT_EQ(resolvedFor(otherFont).fontSizeSource, Source::widthCalibration);
}

TEST(GoogleDocsSafariProvisionalFontSize, NeverExceedsTheSizeThatFillsTheLine) {
    const double filling = 14.5;
    const double height = arialLineHeight(filling);
    auto placement = placementAt(300, 300, height);
    const auto exact = Calibrator::fontSizeMatchingDefaultLineHeight("Arial", height);
    ASSERT_TRUE(exact);
    EXPECT_NEAR(*exact, filling, 1e-3);

    struct Case {
        std::optional<double> toolbar;
        double expected;
    };
    for (const auto& [toolbar, expected] : std::vector<Case>{{11, std::sqrt(11 * *exact)},
                                                             {16, *exact},
                                                             {std::nullopt, *exact},
                                                             {0, *exact},
                                                             {*exact, *exact}}) {
        EXPECT_EQ(Calibrator::provisionalVisualFontSize(placement, toolbar), std::optional<double>(expected))
            << toolbar.value_or(-1);
    }

    Calibrator calibrator;
    const auto resolved = calibrator.resolve(extractionOf(placement), surface, 11);
    EXPECT_EQ(resolved.fontSizeSource, Source::provisionalVisualSize);
    EXPECT_EQ(resolved.placement.fontSize, std::optional<double>(std::sqrt(11 * *exact)));

    // The caret height stands in for a missing line height; no font name gives no size.
    auto caretOnly = placementAt(300, 300, std::nullopt);
    caretOnly.caretRect.height = height;
    EXPECT_EQ(Calibrator::provisionalVisualFontSize(caretOnly, std::nullopt), exact);
    auto unnamed = placementAt(300, 300, height, std::nullopt);
    const auto untouched = calibrator.resolve(extractionOf(unnamed), surface, 11);
    EXPECT_EQ(untouched, extractionOf(unnamed));
    EXPECT_EQ(Calibrator::provisionalVisualFontSize(placementAt(300, 300, 0), 11), std::nullopt);
}

}  // namespace
}  // namespace corvaline::testing
