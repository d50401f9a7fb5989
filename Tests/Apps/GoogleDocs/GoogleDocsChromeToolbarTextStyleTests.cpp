#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyleReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "Platform/Desktop/Font.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Reader = GoogleDocsChromeToolbarTextStyleReader;
using Reason = GoogleDocsChromeToolbarTextStyleRejectionReason;
using Read = GoogleDocsChromeToolbarTextStyleRead;

// A rejection with the values read before it.
Read rejected(Reason reason, std::optional<std::string> fontName = std::nullopt,
              std::optional<double> documentPointSize = std::nullopt, std::optional<double> docsZoomPercent = std::nullopt) {
    Read read;
    read.rejectionReason = reason;
    read.fontName = std::move(fontName);
    read.documentPointSize = documentPointSize;
    read.docsZoomPercent = docsZoomPercent;
    return read;
}

class GoogleDocsChromeToolbarTextStyleTest : public GoogleDocsPageTest {
protected:
    void SetUp() override {
        launch("Chrome/toolbar.json");
        candidate = discover(GoogleDocsBrowserKind::chrome);
        ASSERT_TRUE(candidate);
    }

    Read read() const { return Reader::read(*candidate, reader); }
    void setBool(std::string_view id, std::string attribute, bool value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::boolean(value)));
    }
    // A selected menu item named `name` at `depth` below the font-family control.
    std::string selectItemAtDepth(int depth, const std::string& name) {
        setBool("font-arial", "AXSelected", false);
        std::string parent = "font-family";
        for (int level = 1; level < depth; ++level) parent = addChild(parent, {{"AXRole", "AXGroup"}});
        const auto item = addChild(parent, {{"AXRole", "AXMenuItem"}, {"AXValue", name}});
        setBool(item, "AXSelected", true);
        return item;
    }

    std::optional<Candidate> candidate;
};

TEST_F(GoogleDocsChromeToolbarTextStyleTest, ReadsArialElevenAtFullZoom) {
    const auto style = GoogleDocsChromeToolbarTextStyle{.fontName = "Arial",
                                                        .documentPointSize = 11,
                                                        .docsZoomScale = 1,
                                                        .isBold = false,
                                                        .isItalic = true,
                                                        .isUnderlined = false};
    EXPECT_EQ(read(), (Read{.style = style,
                            .rejectionReason = std::nullopt,
                            .fontName = "Arial",
                            .documentPointSize = 11,
                            .docsZoomPercent = 100,
                            .isBold = false,
                            .isItalic = true,
                            .isUnderlined = false}));

    // 14.666… points on screen, proven only by a caret one point taller than its line height.
    const double visual = 11 * 1.3333333333333333;
    const double lineHeight = desktop::Font::named("Arial", visual)->defaultLineHeight();
    EXPECT_EQ(style.visualFontSize(lineHeight + 1), std::optional<double>(visual));
    EXPECT_EQ(style.visualFontSize(lineHeight + 1.24), std::optional<double>(visual));
    EXPECT_EQ(style.visualFontSize(lineHeight + 0.76), std::optional<double>(visual));
    EXPECT_EQ(style.visualFontSize(lineHeight + 1.26), std::nullopt);
    EXPECT_EQ(style.visualFontSize(lineHeight), std::nullopt);
    EXPECT_EQ(style.visualFontSize(0), std::nullopt);

    auto zoomed = style;
    zoomed.docsZoomScale = 1.25;
    const double zoomedLineHeight = desktop::Font::named("Arial", visual * 1.25)->defaultLineHeight();
    EXPECT_EQ(zoomed.visualFontSize(zoomedLineHeight + 1), std::optional<double>(visual * 1.25));
    auto unknown = style;
    unknown.fontName = "Nonexistent Sans";
    EXPECT_EQ(unknown.visualFontSize(lineHeight + 1), std::nullopt);
}

TEST_F(GoogleDocsChromeToolbarTextStyleTest, AMissingControlRejectsWithoutPartialValues) {
    using Field = std::optional<AXUIElement> Candidate::*;
    const std::vector<std::pair<Field, Reason>> cases{
        {&Candidate::fontFamilyElement, Reason::missingFontFamilyControl},
        {&Candidate::fontSizeElement, Reason::missingFontSizeControl},
        {&Candidate::zoomElement, Reason::missingDocsZoomControl},
        {&Candidate::boldElement, Reason::missingBoldControl},
        {&Candidate::italicElement, Reason::missingItalicControl},
        {&Candidate::underlineElement, Reason::missingUnderlineControl},
    };
    for (const auto& [field, reason] : cases) {
        auto without = *candidate;
        without.*field = std::nullopt;
        EXPECT_EQ(Reader::read(without, reader), rejected(reason)) << name(reason);
    }
}

TEST_F(GoogleDocsChromeToolbarTextStyleTest, FindsTheSelectedFamilyFiveLevelsDownAndInTheFirstTwelveChildren) {
    selectItemAtDepth(6, "Verdana");
    EXPECT_EQ(read(), rejected(Reason::missingSelectedFontFamily));
    const auto reachable = selectItemAtDepth(5, "Georgia");
    EXPECT_EQ(read().fontName, std::optional<std::string>("Georgia"));

    // The 13th child of the menu is never visited.
    setBool(reachable, "AXSelected", false);
    setBool("font-georgia", "AXSelected", false);
    for (int index = 4; index <= 12; ++index) addChild("font-menu", {{"AXRole", "AXMenuItem"}, {"AXValue", "Other"}});
    const auto thirteenth = addChild("font-menu", {{"AXRole", "AXMenuItem"}, {"AXValue", "Verdana"}});
    setBool(thirteenth, "AXSelected", true);
    EXPECT_EQ(read().rejectionReason, std::optional<Reason>(Reason::missingSelectedFontFamily));
}

TEST_F(GoogleDocsChromeToolbarTextStyleTest, ReadsTheFirstPositiveNumberAndTheZoomOnlyWithAPercentSign) {
    setString("font-size", "AXValue", "Size 0 or 12");
    EXPECT_EQ(read().documentPointSize, std::optional<double>(12));

    setString("zoom", "AXValue", "100");
    setString("zoom", "AXDescription", "Zoom 100%");
    EXPECT_EQ(read().docsZoomPercent, std::optional<double>(100));

    host->setAttribute(processIdentifier, "zoom", "AXDescription", ax::Answer::withoutValue());
    EXPECT_EQ(read(), rejected(Reason::unreadableDocsZoom, "Arial", 12));

    setString("font-size", "AXValue", "Size");
    EXPECT_EQ(read(), rejected(Reason::unreadableFontSize, "Arial"));
}

TEST_F(GoogleDocsChromeToolbarTextStyleTest, AnUnreadableButtonStateDropsAllThreeStates) {
    setString("bold", "AXValue", "on");
    EXPECT_EQ(read(), rejected(Reason::unreadableInlineStyle, "Arial", 11, 100));
    setBool("bold", "AXValue", true);
    host->setAttribute(processIdentifier, "underline", "AXValue", ax::Answer::failing(ax::cannotComplete));
    EXPECT_EQ(read().rejectionReason, std::optional<Reason>(Reason::unreadableInlineStyle));
    EXPECT_EQ(read().isBold, std::nullopt);
}

TEST_F(GoogleDocsChromeToolbarTextStyleTest, AnUnknownFontKeepsTheCompleteStyle) {
    selectItemAtDepth(2, "  Nonexistent Sans ");
    const auto result = read();
    EXPECT_EQ(result.rejectionReason, std::optional<Reason>(Reason::fontUnavailableToAppKit));
    ASSERT_TRUE(result.style);
    EXPECT_EQ(result.style->fontName, "Nonexistent Sans");
    EXPECT_EQ(result.style->documentPointSize, 11);
    EXPECT_TRUE(result.style->isItalic);
    EXPECT_EQ(result.isUnderlined, std::optional<bool>(false));
}

TEST(GoogleDocsChromeToolbarTextStyleRejectionReason, RawValuesAreExactlyTheCaseNames) {
    for (const auto reason : allGoogleDocsChromeToolbarTextStyleRejectionReasons) {
        EXPECT_EQ(fromRawValue<GoogleDocsChromeToolbarTextStyleRejectionReason>(name(reason)), std::optional<Reason>(reason));
    }
    EXPECT_EQ(fromRawValue<GoogleDocsChromeToolbarTextStyleRejectionReason>("MissingBoldControl"), std::nullopt);
    EXPECT_EQ(fromRawValue<GoogleDocsChromeToolbarTextStyleRejectionReason>(""), std::nullopt);
    for (const auto source : allGoogleDocsPlacementFontSizeSources) {
        EXPECT_EQ(fromRawValue<GoogleDocsPlacementFontSizeSource>(name(source)), std::optional<GoogleDocsPlacementFontSizeSource>(source));
    }
    EXPECT_EQ(fromRawValue<GoogleDocsPlacementFontSizeSource>("toolbar"), std::nullopt);
    for (const auto reason : allGoogleDocsNativePlacementRejectionReasons) {
        EXPECT_EQ(fromRawValue<GoogleDocsNativePlacementRejectionReason>(name(reason)),
                  std::optional<GoogleDocsNativePlacementRejectionReason>(reason));
    }
}

}  // namespace
}  // namespace corvaline::testing
