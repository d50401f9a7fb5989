#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The live reader, noting the ranges of the attributed strings it was asked for.
class SamplingReader final : public AXReading<AXUIElement> {
public:
    using Element = AXUIElement;
    using AXReading<AXUIElement>::children;

    std::optional<std::vector<Element>> children(const Element& element, float timeout) const override {
        return live.children(element, timeout);
    }
    std::optional<Element> elementAttribute(std::string_view attribute, const Element& element,
                                            float timeout) const override {
        return live.elementAttribute(attribute, element, timeout);
    }
    std::optional<std::string> stringAttribute(std::string_view attribute, const Element& element,
                                               float timeout) const override {
        return live.stringAttribute(attribute, element, timeout);
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view attribute, const Element& element,
                                                                float timeout) const override {
        return live.stringListAttribute(attribute, element, timeout);
    }
    std::optional<bool> boolAttribute(std::string_view attribute, const Element& element,
                                      float timeout) const override {
        return live.boolAttribute(attribute, element, timeout);
    }
    bool elementsEqual(const Element& first, const Element& second) const override {
        return live.elementsEqual(first, second);
    }
    std::optional<ax::Rect> frame(const Element& element, float timeout) const override {
        return live.frame(element, timeout);
    }
    std::optional<ax::Range> textRangeAttribute(std::string_view attribute, const Element& element,
                                                float timeout) const override {
        return live.textRangeAttribute(attribute, element, timeout);
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const Element& element, float timeout) const override {
        return live.selectedTextMarkerRangeBounds(element, timeout);
    }
    std::optional<ax::Rect> boundsForTextRange(ax::Range range, const Element& element, float timeout) const override {
        return live.boundsForTextRange(range, element, timeout);
    }
    std::optional<ax::AttributedString> attributedString(ax::Range range, const Element& element,
                                                         float timeout) const override {
        sampled.push_back(range);
        return live.attributedString(range, element, timeout);
    }
    std::optional<ax::Dictionary> fontDictionary(const Element& element, float timeout) const override {
        return live.fontDictionary(element, timeout);
    }

    LiveAXReader live;
    mutable std::vector<ax::Range> sampled;
};

class TeamsPlacementExtractorTest : public testing::TeamsSurfaceTest {
protected:
    void SetUp() override { launch("chat-compose.json"); }

    std::optional<SuggestionPlacement> extract(TeamsTextRange selected = {10, 0}) {
        const auto candidate = TeamsFocusedEditableFinder::find(optionalRoot(), reader);
        if (!candidate) return std::nullopt;
        sampling.sampled.clear();
        return TeamsPlacementExtractor::extract(*candidate, selected, sampling);
    }
    void caretAt(SuggestionRect rect) {
        host->modifyElement(processIdentifier, "compose", [&](ax::SimulatedElement& composer) {
            composer.parameterized["AXBoundsForTextMarkerRange"] = {
                {.parameter = std::nullopt,
                 .answer = ax::Answer::of(ax::Value::rect({{rect.x, rect.y}, {rect.width, rect.height}}))}};
        });
    }
    std::vector<ax::Range> sampledRanges() const { return sampling.sampled; }

    SamplingReader sampling;
};

TEST_F(TeamsPlacementExtractorTest, TheMarkerCaretGivesRoomLineHeightAndTheFontBeforeIt) {
    host->clearRequests();
    EXPECT_EQ(extract(), (SuggestionPlacement{.composeFrame = {300, 800, 800, 60},
                                              .caretRect = {392, 818, 1, 20},
                                              .remainingInlineWidth = 1100 - 393,
                                              .lineHeight = 20,
                                              .fontName = "Helvetica",
                                              .fontSize = 14}));
    // After the tenth character the ninth is sampled.
    EXPECT_EQ(sampledRanges(), (std::vector<ax::Range>{{9, 1}}));

    // A wide rectangle is taken as the caret at its left edge.
    caretAt({392, 818, 40, 20});
    EXPECT_EQ(extract()->caretRect, (SuggestionRect{392, 818, 0, 20}));
}

TEST_F(TeamsPlacementExtractorTest, AnEmptyComposerSamplesItsFirstCharacterRange) {
    setValue("AXValue", ax::Value::string(""));
    caretAt({312, 818, 1, 18});
    host->clearRequests();
    const auto placement = extract({0, 0});
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->lineHeight, 18);
    EXPECT_EQ(sampledRanges(), (std::vector<ax::Range>{{0, 1}}));
}

TEST_F(TeamsPlacementExtractorTest, ASelectionOrACaretAtTheRightEdgeGivesNoPlacement) {
    host->clearRequests();
    EXPECT_EQ(extract({7, 3}), std::nullopt);
    EXPECT_EQ(requests("compose", "AXSelectedTextMarkerRange"), 0u);

    caretAt({1099, 818, 1, 20});
    EXPECT_EQ(extract(), std::nullopt);
    caretAt({1059, 818, 1, 20});
    EXPECT_EQ(extract()->remainingInlineWidth, 40);
    caretAt({300, 100, 1, 20});
    EXPECT_EQ(extract(), std::nullopt);
}

TEST_F(TeamsPlacementExtractorTest, WithoutAReadableFontTheSystemFontFitsTheCaret) {
    fail("compose", "AXAttributedStringForRange");
    fail("compose", "AXFont");
    const auto placement = extract();
    ASSERT_TRUE(placement);
    const auto fallback = SurfacePlacementRules::resolvedTextStyle(std::nullopt, 20);
    EXPECT_EQ(placement->fontName, fallback.fontName);
    EXPECT_EQ(placement->fontSize, fallback.fontSize);
    EXPECT_TRUE(placement->fontName);
}

}  // namespace
}  // namespace corvaline
