#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementReader.h"
#include "Platform/Desktop/Font.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Reader = GoogleDocsChromeTerminalParagraphPlacementReader;
using Reason = GoogleDocsChromeTerminalParagraphPlacementRejectionReason;
using Read = GoogleDocsChromeTerminalParagraphPlacementRead;

// Arial at the visual size of 11 points; the host's hidden frames sit 676 points left of the page.
constexpr double rendererSize = 11 * 1.3333333333333333;
constexpr double hiddenX = -500;
const SuggestionRect page{176, 256, 624, 900};
const std::string priorText = "The plan for the next quarter keeps the launch ";
const std::string currentText = "on schedule";

double arialWidth(const std::string& text) { return desktop::Font::named("Arial", rendererSize)->width(text); }
int64_t units(const std::string& text) { return static_cast<int64_t>(text::utf16Length(text)); }

class GoogleDocsChromeTerminalParagraphTest : public GoogleDocsPageTest {
protected:
    void SetUp() override {
        launch("Chrome/toolbar.json");
        layOut({priorText, currentText});
    }

    void setFrame(std::string_view id, const SuggestionRect& frame) {
        host->setAttribute(processIdentifier, id, "AXPosition", ax::Answer::of(ax::Value::point({frame.x, frame.y})));
        host->setAttribute(processIdentifier, id, "AXSize", ax::Answer::of(ax::Value::size({frame.width, frame.height})));
    }
    void setHostFontSize(double size) {
        const int64_t length = units(paragraphText());
        host->modifyElement(processIdentifier, paragraph, [&](ax::SimulatedElement& element) {
            ax::AttributedString text{{{"e", {{"AXFont", ax::Value::dictionary({{"AXFontSize", ax::Value::fractional(size)}})}}}}};
            element.parameterized["AXAttributedStringForRange"] = {
                {.parameter = ax::Value::range({length - 1, 1}), .answer = ax::Answer::of(ax::Value::attributedString(text))}};
        });
    }
    std::string paragraphText() const {
        std::string all;
        for (const auto& line : lines) all += line;
        return all;
    }

    // The last paragraph, one static text per line, then the marker's group.
    void layOut(std::vector<std::string> texts) {
        host->modifyElement(processIdentifier, "text-target", [](ax::SimulatedElement& element) { element.children.clear(); });
        lines = std::move(texts);
        fragments.clear();
        paragraph = addChild("text-target", {{"AXRole", "AXGroup"}});
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const auto id = addChild(paragraph, {{"AXRole", "AXStaticText"}, {"AXValue", lines[index]}});
            setFrame(id, {hiddenX, 300 + 17.0 * static_cast<double>(index), arialWidth(lines[index]), 17});
            setRange(id, index + 1 == lines.size() ? units(lines[index]) : 0);
            fragments.push_back(id);
        }
        setRange(paragraph, units(paragraphText()));
        setHostFontSize(rendererSize);
        markerGroup = addChild("text-target", {{"AXRole", "AXGroup"}});
        markerLeaf = addChild(markerGroup, {{"AXRole", "AXStaticText"}, {"AXValue", std::string(docsMarker)}});
        caret = SuggestionRect{page.x + arialWidth(lines.back()), 300, 0, 17};
        rereadCaret = caret;
        rereadPage = page;
    }

    Read read(std::string_view fontName = "Arial", double size = rendererSize) {
        pageRereads = 0;
        return Reader::read(
            element("text-target"), caret, page, docsMarker, fontName, size, [this] { return rereadCaret; },
            [this] {
                ++pageRereads;
                return rereadPage;
            },
            reader);
    }
    std::optional<Reason> rejection(std::string_view fontName = "Arial", double size = rendererSize) {
        const auto result = read(fontName, size);
        if (const auto* rejected = result.as<Read::Rejected>()) return rejected->rejection.reason;
        return std::nullopt;
    }

    std::vector<std::string> lines;
    std::vector<std::string> fragments;
    std::string paragraph;
    std::string markerGroup;
    std::string markerLeaf;
    SuggestionRect caret;
    std::optional<SuggestionRect> rereadCaret;
    std::optional<SuggestionRect> rereadPage;
    int pageRereads = 0;
};

TEST_F(GoogleDocsChromeTerminalParagraphTest, ProvesTheRoomLeftOnTheLastLine) {
    const auto result = read();
    const auto* proven = result.as<Read::Proven>();
    ASSERT_TRUE(proven);
    const auto& proof = proven->proof;
    EXPECT_EQ(proof.rendererFontName, "Arial");
    EXPECT_EQ(proof.rendererFontSize, rendererSize);
    EXPECT_DOUBLE_EQ(proof.hiddenToVisibleX, page.x - hiddenX);
    EXPECT_DOUBLE_EQ(proof.inferredLineLeft, page.x);
    EXPECT_DOUBLE_EQ(proof.inferredLineRight, page.x + arialWidth(priorText) - 0.5);
    EXPECT_DOUBLE_EQ(proof.remainingInlineWidth, arialWidth(priorText) - arialWidth(currentText) - 0.5);
    EXPECT_EQ(proof.paragraphUTF16Length, units(priorText + currentText));
    EXPECT_EQ(proof.currentFragmentSelectedRange, (GoogleDocsTextRange{units(currentText), 0}));
    ASSERT_EQ(proof.priorLongFragmentMetrics.size(), 1u);
    EXPECT_EQ(proof.priorCandidateFragmentCount, 1);
    EXPECT_EQ(proof.maximumFinalGeometryDelta, 0);
    EXPECT_EQ(proof.paragraphFrame, std::nullopt);
    EXPECT_EQ(pageRereads, 1);
}

TEST_F(GoogleDocsChromeTerminalParagraphTest, RefusesEachCheckWithItsReason) {
    const std::string nbsp = "\u00A0\u00A0";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::optional<Reason> reason;
        std::string_view fontName = "Arial";
        double size = rendererSize;
    };
    const std::vector<Case> cases{
        {"as laid out", [] {}, std::nullopt},
        {"caret 3 wide", [&] { caret.width = 3; rereadCaret = caret; }, std::nullopt},
        {"caret 3.5 wide", [&] { caret.width = 3.5; }, Reason::invalidCaretGeometry},
        {"caret of no height", [&] { caret.height = 0; }, Reason::invalidCaretGeometry},
        {"caret far below the page", [&] { caret.y = 1200; }, Reason::caretOutsidePage},
        {"blank font name", [] {}, Reason::invalidRendererFontRequest, "   "},
        {"size 0", [] {}, Reason::invalidRendererFontRequest, "Arial", 0},
        {"unknown font", [] {}, Reason::rendererFontUnavailable, "Nonexistent Sans"},
        {"caret 3 points taller than the line", [&] { caret.height = 20; }, Reason::rendererLineHeightMismatch},
        {"no marker group", [&] {
             host->modifyElement(processIdentifier, "text-target", [](ax::SimulatedElement& e) { e.children.pop_back(); });
         },
         Reason::terminalDirectChildrenUnavailable},
        {"two marker texts", [&] { addChild(markerGroup, {{"AXRole", "AXStaticText"}}); }, Reason::markerChildCountUnsupported},
        {"another marker", [&] { setString(markerLeaf, "AXValue", "3F2504E0-4F89-41D3-9A0C-0305E82C3302"); }, Reason::markerLeafValueMismatch},
        {"paragraph not a group", [&] { setString(paragraph, "AXRole", "AXList"); }, Reason::unsupportedParagraphGroupRole},
        {"65 fragments", [&] {
             std::vector<std::string> many(64, "word ");
             many.push_back(currentText);
             layOut(many);
         },
         Reason::paragraphFragmentCountUnsupported},
        {"last line only no-break spaces", [&] { layOut({priorText, nbsp}); }, Reason::currentFragmentTextEmpty},
        {"paragraph selection one short", [&] { setRange(paragraph, units(paragraphText()) - 1); }, Reason::paragraphSelectionLagging},
        {"line selection not at its end", [&] { setRange(fragments.back(), 0); }, Reason::currentFragmentSelectionLagging},
        {"host size 15", [&] { setHostFontSize(15); }, Reason::paragraphAttributedFontSizeMismatch},
        {"last line 2 points wider", [&] {
             setFrame(fragments.back(), {hiddenX, 317, arialWidth(currentText) + 2, 17});
         },
         Reason::currentFragmentRendererWidthMismatch},
        {"single line", [&] { layOut({currentText}); }, Reason::priorLongFragmentUnavailable},
        {"earlier line of 23 units", [&] { layOut({std::string(23, 'x'), currentText}); }, Reason::priorLongFragmentUnavailable},
        {"earlier line indented", [&] {
             setFrame(fragments.front(), {hiddenX + 20, 300, arialWidth(priorText), 17});
         },
         Reason::priorLongFragmentOriginMismatch},
        {"earlier line 1.3 off its width", [&] {
             setFrame(fragments.front(), {hiddenX, 300, arialWidth(priorText) + 1.3, 17});
         },
         Reason::priorLongFragmentRendererWidthMismatch},
        {"caret re-read lost", [&] { rereadCaret = std::nullopt; }, Reason::visibleCaretRereadUnavailable},
        {"caret moved down", [&] { rereadCaret->y += 0.3; }, Reason::visibleCaretGeometryChanged},
        {"page moved", [&] { rereadPage->x += 1; }, Reason::visiblePageGeometryChanged},
    };
    for (const auto& [name, change, reason, fontName, size] : cases) {
        layOut({priorText, currentText});
        change();
        EXPECT_EQ(rejection(fontName, size), reason) << name;
    }
    // The page is not re-read once the caret re-read failed.
    layOut({priorText, currentText});
    rereadCaret = std::nullopt;
    read();
    EXPECT_EQ(pageRereads, 0);

    // 64 fragments are read.
    std::vector<std::string> many(63, "word ");
    many.front() = priorText;
    many.push_back(currentText);
    layOut(many);
    const auto result = read();
    const auto* rejected = result.as<Read::Rejected>();
    EXPECT_TRUE(!rejected || rejected->rejection.reason != Reason::paragraphFragmentCountUnsupported);
}

TEST_F(GoogleDocsChromeTerminalParagraphTest, AnythingThatMovesBeforeTheRereadRefuses) {
    struct Case {
        const char* name;
        std::function<void()> change;
        Reason reason;
    };
    const std::vector<Case> cases{
        {"a keystroke moves the paragraph selection", [&] {
             const int64_t end = units(paragraphText());
             answerInTurn(paragraph, "AXSelectedTextRange",
                          {ax::Answer::of(ax::Value::range({end, 0})), ax::Answer::of(ax::Value::range({end + 1, 0}))});
         },
         Reason::paragraphSelectionChanged},
        {"a fragment's text changes", [&] {
             answerInTurn(fragments.back(), "AXValue", stringsInTurn({currentText, currentText + "s"}));
         },
         Reason::paragraphFragmentValueChanged},
    };
    for (const auto& [name, change, reason] : cases) {
        layOut({priorText, currentText});
        change();
        const auto result = read();
        const auto* rejected = result.as<Read::Rejected>();
        ASSERT_TRUE(rejected) << name;
        EXPECT_EQ(rejected->rejection.reason, reason) << name;
        EXPECT_TRUE(rejected->rejection.observation.remainingInlineWidth) << name;  // measured before the re-read
    }
}

TEST(GoogleDocsChromeTerminalParagraphGeometry, ReadsTheHostFontSizeAndRectangles) {
    const auto sized = [](ax::Value size) {
        return ax::AttributedString{{{"e", {{"AXFont", ax::Value::dictionary({{"FontSize", std::move(size)}})}}}}};
    };
    EXPECT_EQ(Reader::attributedFontSize(sized(ax::Value::integer(11))), std::optional<double>(11));
    EXPECT_EQ(Reader::attributedFontSize(sized(ax::Value::string("14.5"))), std::optional<double>(14.5));
    EXPECT_EQ(Reader::attributedFontSize(sized(ax::Value::string(" 14.5"))), std::nullopt);
    EXPECT_EQ(Reader::attributedFontSize(sized(ax::Value::fractional(0))), std::nullopt);
    EXPECT_EQ(Reader::attributedFontSize(ax::AttributedString{}), std::nullopt);

    EXPECT_TRUE(Reader::contains({801.25 - 3, 300, 3, 17}, page));
    EXPECT_FALSE(Reader::contains({801.3 - 3, 300, 3, 17}, page));
    EXPECT_EQ(Reader::geometryDelta({0, 0, 10, 10}, {0.1, -0.3, 10, 10.2}), 0.3);
    EXPECT_TRUE(Reader::isFiniteRect({0, 0, 0, 1}, true));
    EXPECT_FALSE(Reader::isFiniteRect({0, 0, 0, 1}, false));
}

}  // namespace
}  // namespace corvaline::testing
