#include "Tests/Apps/Slack/SlackTestSupport.h"

#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Extractor = SlackGhostPlacementExtractor;

// A composer whose geometry reads are scripted: marker bounds, the empty range at the caret and
// the character before it.
class SlackGhostPlacementTest : public testing::SlackSurfaceTest {
protected:
    void SetUp() override { launchEmptyWindow(); }

    struct Geometry {
        std::optional<SuggestionRect> marker{};
        std::optional<SuggestionRect> emptyRange{};
        std::optional<SuggestionRect> previousCharacter{};
    };

    std::optional<SlackGhostPlacementExtraction> place(int64_t location, const Geometry& geometry,
                                                       SuggestionRect composeFrame = {120, 700, 840, 60}) {
        add("window", textArea("composer", composeFrame));
        host->modifyElement(processIdentifier, "composer", [&](ax::SimulatedElement& composer) {
            const auto box = [](const SuggestionRect& rect) {
                return ax::Answer::of(ax::Value::rect({{rect.x, rect.y}, {rect.width, rect.height}}));
            };
            composer.attributes.insert_or_assign("AXSelectedTextRange",
                                                 ax::Answer::of(ax::Value::range({location, 0})));
            if (geometry.marker) {
                composer.attributes.insert_or_assign(
                    "AXSelectedTextMarkerRange", ax::Answer::of(ax::Value::textMarkerRange({{"m"}, {"m"}})));
                composer.parameterized["AXBoundsForTextMarkerRange"].push_back({.answer = box(*geometry.marker)});
            }
            auto& bounds = composer.parameterized["AXBoundsForRange"];
            if (geometry.emptyRange) {
                bounds.push_back({.parameter = ax::Value::range({location, 0}), .answer = box(*geometry.emptyRange)});
            }
            if (geometry.previousCharacter) {
                bounds.push_back(
                    {.parameter = ax::Value::range({location - 1, 1}), .answer = box(*geometry.previousCharacter)});
            }
        });
        const auto candidate = SlackFocusedEditableFinder::candidate(element("composer"), reader);
        if (!candidate) return std::nullopt;
        return Extractor::extraction(*candidate, SlackComposeTextRange{location, 0}, reader);
    }

    static std::optional<SuggestionRect> caretOf(const std::optional<SlackGhostPlacementExtraction>& extraction) {
        if (!extraction) return std::nullopt;
        return extraction->placement.caretRect;
    }
};

TEST_F(SlackGhostPlacementTest, TheCaretComesFromTheFirstSourceThatGivesOne) {
    struct Case {
        const char* name;
        int64_t location;
        Geometry geometry;
        std::optional<SuggestionRect> caret;
    };
    const SuggestionRect box{300, 720, 9, 8};  // wider than tall: a character, not a caret
    const std::vector<Case> cases{
        {"marker caret", 5, {.marker = SuggestionRect{300, 720, 1, 18}}, SuggestionRect{300, 720, 1, 18}},
        {"edge caret at the start", 0, {.marker = box, .emptyRange = SuggestionRect{500, 720, 0, 18}}, SuggestionRect{300, 720, 0, 8}},
        {"empty range beats a later edge", 5, {.marker = box, .emptyRange = SuggestionRect{500, 720, 0, 18}}, SuggestionRect{500, 720, 0, 18}},
        {"previous character beats a later edge", 5, {.marker = box, .previousCharacter = SuggestionRect{400, 720, 8, 18}}, SuggestionRect{408, 720, 0, 18}},
        {"a later edge as the last resort", 5, {.marker = box}, SuggestionRect{309, 720, 0, 8}},
        {"the marker's edge before the empty range's", 5, {.marker = box, .emptyRange = SuggestionRect{500, 720, 9, 8}}, SuggestionRect{309, 720, 0, 8}},
        {"zero height", 5, {.marker = SuggestionRect{300, 720, 0, 0}}, std::nullopt},
        {"non-finite", 5, {.marker = SuggestionRect{std::nan(""), 720, 0, 18}}, std::nullopt},
        {"nothing before an empty draft", 0, {}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        desktop.reset();
        launchEmptyWindow();
        EXPECT_EQ(caretOf(place(test.location, test.geometry)), test.caret);
    }
}

TEST_F(SlackGhostPlacementTest, TheCaretTestRejectsNonFiniteAndFarRectangles) {
    const SuggestionRect composer{120, 700, 840, 40};
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        SuggestionRect rect;
        std::optional<std::string_view> reason;
    };
    for (const auto& test : std::vector<Case>{
             {{300, 654, 0, 16}, std::nullopt},  // its bottom 30 above the top: within 32
             {{300, 644, 0, 16}, "outsideComposeFrame"},
             {{300, 710, 0, 0}, "invalidRect"},
             {{300, 710, -1, 16}, "invalidRect"},
             {{std::nan(""), 710, 0, 16}, "invalidRect"},
             {{300, infinity, 0, 16}, "invalidRect"},
             {{300, 710, 1, std::nan("")}, "invalidRect"},
             {{300, 710, 20, 16}, "notCollapsedCaret"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(test.rect.y));
        EXPECT_EQ(Extractor::caretRectRejectionReason(test.rect, composer), test.reason);
    }
}

TEST_F(SlackGhostPlacementTest, ThePlacementMeasuresFromTheComposerInItsFont) {
    // Right of the composer's right edge but within the tolerance: no width left, not a negative one.
    const auto beyond = place(5, {.marker = SuggestionRect{970, 720, 1, 18}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->placement.remainingInlineWidth, 0);
    EXPECT_EQ(beyond->placement.lineHeight, 18);

    desktop.reset();
    launchEmptyWindow();
    add("window", textArea("composer"));
    setAttribute("composer", "AXFont",
                 ax::Value::dictionary({{"AXFontName", ax::Value::string(" Helvetica ")},
                                        {"AXFontSize", ax::Value::fractional(15)}}));
    setAttribute("composer", "AXSelectedTextMarkerRange", ax::Value::textMarkerRange({{"m"}, {"m"}}));
    host->modifyElement(processIdentifier, "composer", [](ax::SimulatedElement& composer) {
        composer.parameterized["AXBoundsForTextMarkerRange"].push_back(
            {.answer = ax::Answer::of(ax::Value::rect({{300, 720}, {1, 18}}))});
    });
    const auto candidate = SlackFocusedEditableFinder::candidate(element("composer"), reader);
    ASSERT_TRUE(candidate);
    const auto styled = Extractor::extraction(*candidate, {5, 0}, reader);
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->placement, (SuggestionPlacement{.composeFrame = {120, 700, 840, 60},
                                                      .caretRect = {300, 720, 1, 18},
                                                      .remainingInlineWidth = 959 - 300,
                                                      .lineHeight = 18,
                                                      .fontName = "Helvetica",
                                                      .fontSize = 15}));
    EXPECT_EQ(styled->textStyleReport,
              (SlackTextStyleResolutionReport{.extractionSource = "element.AXFont",
                                              .rawFontName = "Helvetica",
                                              .rawFontSize = 15,
                                              .resolvedFontName = "Helvetica",
                                              .resolvedFontSize = 15,
                                              .fontNameSource = "element.AXFont",
                                              .fontSizeSource = "element.AXFont"}));

    // A blank name and no size are no style: the system font at the size fitting the caret.
    setAttribute("composer", "AXFont",
                 ax::Value::dictionary({{"AXFontName", ax::Value::string(" ")}, {"AXFontSize", ax::Value::integer(0)}}));
    const auto fallback = Extractor::extraction(*candidate, {5, 0}, reader);
    ASSERT_TRUE(fallback);
    const auto fitted = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(std::nullopt, 18);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fallback->placement.fontSize, *fitted);
    EXPECT_EQ(fallback->placement.fontName, desktop::Font::system(*fitted)->name());
    EXPECT_EQ(fallback->textStyleReport.extractionSource, "fallback.systemFont");
    EXPECT_EQ(fallback->textStyleReport.fontNameSource, "fallback.systemFontName");
    EXPECT_EQ(fallback->textStyleReport.fontSizeSource, "observedCaretLineHeight");
    EXPECT_EQ(fallback->textStyleReport.rawFontName, std::nullopt);
}

TEST_F(SlackGhostPlacementTest, ResolutionFallsBackToTheSystemSizeWhenNothingFits) {
    using Style = Extractor::TextStyle;
    const auto none = Extractor::resolvedTextStyle(std::nullopt, 0);
    EXPECT_EQ(none.fontSize, desktop::Font::systemFontSize());
    EXPECT_EQ(none.report.fontSizeSource, "fallback.systemFontSize");
    const auto named = Extractor::resolvedTextStyle(Style{.fontName = "Helvetica", .fontSize = std::nullopt, .source = "attributedString.AXFont"}, 20);
    EXPECT_EQ(named.fontName, "Helvetica");
    EXPECT_EQ(named.report.fontNameSource, "attributedString.AXFont");
    EXPECT_EQ(named.report.fontSizeSource, "observedCaretLineHeight");
    EXPECT_EQ(named.fontSize, AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight("Helvetica", 20));
}

}  // namespace
}  // namespace corvaline
