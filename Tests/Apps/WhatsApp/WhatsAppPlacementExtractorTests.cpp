#include "Apps/WhatsApp/Extraction/WhatsAppPlacementExtractor.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// A composer whose range bounds are scripted; every other read has no answer.
class ScriptedBoundsReader final : public AXReading<AXUIElement> {
public:
    using Element = AXUIElement;
    using AXReading<AXUIElement>::children;

    std::map<std::pair<int64_t, int64_t>, SuggestionRect> bounds;
    mutable std::vector<std::pair<int64_t, int64_t>> asked;

    std::optional<std::vector<Element>> children(const Element&, float) const override { return std::nullopt; }
    std::optional<Element> elementAttribute(std::string_view, const Element&, float) const override {
        return std::nullopt;
    }
    std::optional<std::string> stringAttribute(std::string_view, const Element&, float) const override {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view, const Element&,
                                                                float) const override {
        return std::nullopt;
    }
    std::optional<bool> boolAttribute(std::string_view, const Element&, float) const override { return std::nullopt; }
    std::optional<ax::Rect> frame(const Element&, float) const override { return std::nullopt; }
    std::optional<ax::Range> textRangeAttribute(std::string_view, const Element&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const Element&, float) const override { return std::nullopt; }
    std::optional<ax::Rect> boundsForTextRange(ax::Range range, const Element&, float) const override {
        asked.emplace_back(range.location, range.length);
        const auto found = bounds.find({range.location, range.length});
        if (found == bounds.end()) return std::nullopt;
        const auto& rect = found->second;
        return ax::Rect{{rect.x, rect.y}, {rect.width, rect.height}};
    }
    std::optional<ax::AttributedString> attributedString(ax::Range, const Element&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::Dictionary> fontDictionary(const Element&, float) const override { return std::nullopt; }
};

using Candidate = WhatsAppFocusedEditableFinder::FocusedEditableCandidate;
const Candidate composer{.element = AXUIElement::application(1),
                         .role = "AXTextArea",
                         .description = "",
                         .identifier = "ChatBar_ComposerTextView",
                         .frame = {100, 100, 400, 40}};

TEST(WhatsAppPlacementExtractorTest, TheFirstUsableCaretStrategyPlacesTheGhostText) {
    using Bounds = std::map<std::pair<int64_t, int64_t>, SuggestionRect>;
    const SuggestionRect firstCharacter{110, 110, 7, 18};
    struct Case {
        std::string name;
        std::string draft;
        int64_t location;
        Bounds bounds;
        std::optional<SuggestionRect> caret;
    };
    const std::vector<Case> cases{
        // Bottom-aligned with the "i", as tall as the first character.
        {"end of Hi", "Hi", 2, {{{0, 1}, firstCharacter}, {{1, 1}, {117, 112, 4, 16}}}, SuggestionRect{121, 110, 0, 18}},
        // The glyph before a line break is skipped; the insertion rectangle spans the new line.
        {"after a line break", "Hi\n", 3, {{{0, 1}, firstCharacter}, {{2, 1}, {124, 110, 4, 18}}, {{3, 0}, {110, 128, 380, 18}}}, SuggestionRect{110, 128, 0, 18}},
        {"empty draft without line reference", "", 0, {{{0, 0}, {110, 110, 30, 18}}}, SuggestionRect{110, 110, 0, 18}},
        // More than twice the first character's width is no glyph: the insertion point decides.
        {"previous rectangle twice as wide", "Hi", 2, {{{0, 1}, firstCharacter}, {{1, 1}, {117, 110, 16, 18}}, {{2, 0}, {133, 110, 1, 18}}}, SuggestionRect{133, 110, 0, 18}},
        {"line fragment after the caret", "Hi", 2, {{{0, 1}, firstCharacter}, {{1, 1}, {117, 110, 16, 18}}, {{2, 1}, {131, 110, 200, 18}}}, SuggestionRect{131, 110, 0, 18}},
        {"outside the tolerance", "Hi", 2, {{{0, 1}, firstCharacter}, {{1, 1}, {117, 300, 4, 18}}}, std::nullopt},
        {"at the right edge", "Hi", 2, {{{0, 1}, firstCharacter}, {{1, 1}, {496, 110, 4, 18}}, {{2, 0}, {300, 110, 1, 18}}}, std::nullopt},
    };
    for (const auto& item : cases) {
        ScriptedBoundsReader reader;
        reader.bounds = item.bounds;
        const auto placement = WhatsAppPlacementExtractor::extract(composer, {item.location, 0}, item.draft, reader);
        EXPECT_EQ(placement ? std::optional(placement->caretRect) : std::nullopt, item.caret) << item.name;
        if (placement) {
            EXPECT_EQ(placement->remainingInlineWidth, 500 - placement->caretRect.x) << item.name;
            EXPECT_EQ(placement->lineHeight, 18) << item.name;
        }
    }
}

TEST(WhatsAppPlacementExtractorTest, ASelectionReadsNoBoundsAndLineBreaksAreUnits) {
    ScriptedBoundsReader reader;
    EXPECT_EQ(WhatsAppPlacementExtractor::extract(composer, {0, 2}, "Hi", reader), std::nullopt);
    EXPECT_TRUE(reader.asked.empty());

    EXPECT_TRUE(WhatsAppPlacementExtractor::precedingCharacterIsNewline("a\u2028", 2));
    EXPECT_TRUE(WhatsAppPlacementExtractor::precedingCharacterIsNewline("a\r\n", 2));
    EXPECT_FALSE(WhatsAppPlacementExtractor::precedingCharacterIsNewline("a\n", 0));
    EXPECT_FALSE(WhatsAppPlacementExtractor::precedingCharacterIsNewline("a\n", 3));
    EXPECT_FALSE(WhatsAppPlacementExtractor::precedingCharacterIsNewline("\xF0\x9F\x98\x80", 1));
}

}  // namespace
}  // namespace corvaline
