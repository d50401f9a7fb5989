#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "Platform/Desktop/Font.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SharedPlacementRulesTest, AcceptsCollapsedCaretsAndRepairsAWideOneOnce) {
    const SuggestionRect frame{100, 200, 300, 100};
    struct Case {
        const char* name;
        SuggestionRect rect;
        std::optional<std::string_view> reason;
        std::optional<SuggestionRect> accepted;
    };
    const Case cases[] = {
        {"3 wide is kept", {150, 220, 3, 18}, std::nullopt, SuggestionRect{150, 220, 3, 18}},
        {"20 wide is repaired at its left edge", {150, 220, 20, 18}, "notCollapsedCaret", SuggestionRect{150, 220, 0, 18}},
        {"height 0", {150, 220, 0, 0}, "invalidRect", std::nullopt},
        {"negative width", {150, 220, -1, 18}, "invalidRect", std::nullopt},
        {"non-finite origin", {nan, 220, 2, 18}, "invalidRect", std::nullopt},
        {"infinite height", {150, 220, 2, infinity}, "invalidRect", std::nullopt},
        // Grown by min(2 × 18, 100) = 36 points on every side.
        {"bottom 30 above the top", {150, 200 - 30 - 18, 2, 18}, std::nullopt, SuggestionRect{150, 152, 2, 18}},
        {"bottom 40 above the top", {150, 200 - 40 - 18, 2, 18}, "outsideComposeFrame", std::nullopt},
        {"wide and outside stays rejected", {150, 200 - 40 - 18, 30, 18}, "notCollapsedCaret", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SurfacePlacementRules::caretRectRejectionReason(c.rect, frame), c.reason);
        EXPECT_EQ(SurfacePlacementRules::acceptedCaretRect(c.rect, frame), c.accepted);
    }
}

TEST(SharedPlacementRulesTest, TextStyleKeepsOnlyAUsableNameAndSize) {
    const auto style = [](std::optional<std::string> name, std::optional<double> size) {
        return SurfacePlacementRules::textStyle(name, size);
    };
    EXPECT_EQ(style("   ", 0), std::nullopt);
    EXPECT_EQ(style(std::nullopt, nan), std::nullopt);
    EXPECT_EQ(style(" Helvetica\n", std::nullopt), (SurfaceAdapterTextStyle{"Helvetica", std::nullopt}));
    EXPECT_EQ(style("", 13), (SurfaceAdapterTextStyle{std::nullopt, 13}));

    const ax::Dictionary blank{{"AXFontName", ax::Value::string("  ")}, {"AXFontSize", ax::Value::integer(0)}};
    EXPECT_EQ(SurfacePlacementRules::textStyle(blank), std::nullopt);
    const ax::Dictionary named{{"AXFontName", ax::Value::string("Helvetica")}};
    EXPECT_EQ(SurfacePlacementRules::textStyle(named), (SurfaceAdapterTextStyle{"Helvetica", std::nullopt}));
    const ax::Dictionary wrongKinds{{"AXFontName", ax::Value::integer(4)}, {"AXFontSize", ax::Value::fractional(12.5)}};
    EXPECT_EQ(SurfacePlacementRules::textStyle(wrongKinds), (SurfaceAdapterTextStyle{std::nullopt, 12.5}));
}

TEST(SharedPlacementRulesTest, StableHashAndRectangleRule) {
    EXPECT_EQ(SurfaceIdentityHash::stableHash(""), "cbf29ce484222325");
    EXPECT_EQ(SurfaceIdentityHash::stableHash("a"), "af63dc4c8601ec8c");
    EXPECT_TRUE(isFiniteNonEmpty(SuggestionRect{0, 0, 1, 1}));
    EXPECT_FALSE(isFiniteNonEmpty(SuggestionRect{0, 0, 0, 1}));
    EXPECT_FALSE(isFiniteNonEmpty(SuggestionRect{infinity, 0, 1, 1}));
    EXPECT_FALSE(isFiniteNonEmpty(SuggestionRect{0, 0, 1, -1}));
}

TEST(SharedPlacementRulesTest, ResolvedTextStyleFillsTheMissingHalfFromTheLineHeight) {
    const double lineHeight = 18;
    const auto fitted = [&](std::optional<std::string> name) {
        return AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(name, lineHeight);
    };
    const auto systemName = desktop::Font::system(*fitted(std::nullopt))->name();
    EXPECT_EQ(SurfacePlacementRules::resolvedTextStyle(std::nullopt, lineHeight),
              (SurfaceAdapterTextStyle{systemName, fitted(std::nullopt)}));
    EXPECT_EQ(SurfacePlacementRules::resolvedTextStyle(SurfaceAdapterTextStyle{"Helvetica", std::nullopt}, lineHeight),
              (SurfaceAdapterTextStyle{"Helvetica", fitted("Helvetica")}));
    EXPECT_EQ(SurfacePlacementRules::resolvedTextStyle(SurfaceAdapterTextStyle{"Helvetica", 13}, lineHeight),
              (SurfaceAdapterTextStyle{"Helvetica", 13}));
    EXPECT_EQ(SurfacePlacementRules::resolvedTextStyle(SurfaceAdapterTextStyle{std::nullopt, 11}, lineHeight),
              (SurfaceAdapterTextStyle{desktop::Font::system(11)->name(), 11}));
    // Nothing fits an unusable line height: neither name nor size.
    EXPECT_EQ(SurfacePlacementRules::resolvedTextStyle(std::nullopt, nan), SurfaceAdapterTextStyle{});
}

}  // namespace
}  // namespace corvaline
