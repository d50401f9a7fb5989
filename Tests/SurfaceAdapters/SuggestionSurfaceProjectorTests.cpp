#include "SurfaceAdapters/Projection/SurfaceAdapterSuggestionSurfaceProjector.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"
#include "Tests/Main/RandomText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Projector = SurfaceAdapterSuggestionSurfaceProjector;
using Readiness = SuggestionKeystrokeProjectionDisplayReadiness;

SuggestionPlacement placementAt(double caretX, double room) {
    return SuggestionPlacement{
        .composeFrame = {.x = 50, .y = 100, .width = 400, .height = 40},
        .caretRect = {.x = caretX, .y = 110, .width = 0, .height = 16},
        .remainingInlineWidth = room,
        .lineHeight = 18,
        .fontName = "Helvetica",
        .fontSize = 13,
    };
}

SuggestionSurfaceState baseState(std::string draft, double caretX = 100, double room = 200) {
    return SuggestionSurfaceState{
        .surfaceID = "messages:field",
        .revisionId = 4,
        .surroundingContextObservationRevision = 9,
        .draft = std::move(draft),
        .placementReadiness = SuggestionPlacementReadiness::ready(placementAt(caretX, room)),
        .canInject = true,
        .proofKind = SuggestionSurfaceProofKind::live,
        .projectionBaseDraft = std::nullopt,
    };
}

// Every added text is as wide as it says; records what it was asked.
struct RecordingMeasurer {
    std::optional<double> width;
    std::vector<std::pair<std::string, std::string>> asked{};

    Projector::ContextualAdvanceMeasurer measurer() {
        return [this](std::string_view prefix, std::string_view text, const SuggestionPlacement&) {
            asked.emplace_back(prefix, text);
            return width;
        };
    }
};

TEST(SuggestionSurfaceProjectorTest, TypingMovesTheCaretWithinTheToleranceOfTheRoomLeft) {
    struct Case {
        const char* name;
        std::optional<double> advance;
        bool keepsPlacement;
    };
    const Case cases[] = {
        {"0.4 into 0.2 of room fits the tolerance", 0.4, true},
        {"0.5 into 0.2 of room does not", 0.5, false},
        {"a negative width is no width", -3, false},
        {"an infinite width", std::numeric_limits<double>::infinity(), false},
        {"no answer", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMeasurer measuring{c.advance};
        const auto projected = Projector::projectKeystroke(baseState("Hi the", 100, 0.2), 5, std::string("r"), 0,
                                                           Readiness::preserveCurrent, measuring.measurer());
        ASSERT_TRUE(projected);
        EXPECT_EQ(projected->draft, "Hi ther");
        EXPECT_EQ(projected->revisionId, 5u);
        EXPECT_EQ(projected->proofKind, SuggestionSurfaceProofKind::projected);
        EXPECT_EQ(projected->surroundingContextObservationRevision, 9u);
        EXPECT_EQ(measuring.asked, (std::vector<std::pair<std::string, std::string>>{{"Hi the", "r"}}));
        const auto placement = projected->placement();
        EXPECT_EQ(placement.has_value(), c.keepsPlacement);
        EXPECT_EQ(projected->canInject, c.keepsPlacement);
        if (!placement) {
            EXPECT_TRUE(projected->placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>());
            continue;
        }
        EXPECT_DOUBLE_EQ(placement->caretRect.x, 100 + *c.advance);
        EXPECT_EQ(placement->remainingInlineWidth, 0);
        EXPECT_EQ(placement->composeFrame, placementAt(0, 0).composeFrame);
    }
}

TEST(SuggestionSurfaceProjectorTest, ALineBreakOrASuspendedDisplayKeepsTheEditButDropsThePlacement) {
    RecordingMeasurer measuring{7};
    struct Case {
        const char* name;
        std::optional<std::string> inserted;
        int64_t deleted;
        Readiness readiness;
        std::string draft;
    };
    const Case cases[] = {
        {"a typed newline", "\n", 0, Readiness::preserveCurrent, "Hello\n"},
        {"a pasted line break", "a\u2028b", 0, Readiness::preserveCurrent, "Helloa\u2028b"},
        {"a suspended insertion", "!", 0, Readiness::suspendUntilLiveProof, "Hello!"},
        {"a suspended deletion", std::nullopt, 1, Readiness::suspendUntilLiveProof, "Hell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projected = Projector::projectKeystroke(baseState("Hello"), 5, c.inserted, c.deleted, c.readiness,
                                                           measuring.measurer());
        ASSERT_TRUE(projected);
        EXPECT_EQ(projected->draft, c.draft);
        EXPECT_FALSE(projected->placement());
        EXPECT_FALSE(projected->canInject);
    }
    // A deleted line break cannot move the caret either.
    const auto joined = Projector::projectKeystroke(baseState("Hi\n"), 5, std::nullopt, 1, Readiness::preserveCurrent,
                                                    measuring.measurer());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->draft, "Hi");
    EXPECT_FALSE(joined->placement());
}

TEST(SuggestionSurfaceProjectorTest, DeletesWholeCharactersAndMovesTheCaretBackByTheirWidth) {
    RecordingMeasurer measuring{6};
    const auto deleted = Projector::projectKeystroke(baseState("ok"), 5, std::nullopt, 1, Readiness::preserveCurrent,
                                                     measuring.measurer());
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->draft, "o");
    // The second letter is measured after the first.
    EXPECT_EQ(measuring.asked, (std::vector<std::pair<std::string, std::string>>{{"o", "k"}}));
    ASSERT_TRUE(deleted->placement());
    EXPECT_EQ(deleted->placement()->caretRect.x, 94);
    EXPECT_EQ(deleted->placement()->remainingInlineWidth, 206);
    EXPECT_TRUE(deleted->canInject);

    // A character is a grapheme cluster: a flag is two scalars, one character.
    const auto flag = Projector::projectKeystroke(baseState("Go 🇫🇷"), 5, std::nullopt, 1, Readiness::preserveCurrent,
                                                  measuring.measurer());
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->draft, "Go ");

    EXPECT_FALSE(Projector::projectKeystroke(baseState("ab"), 5, std::nullopt, 3, Readiness::preserveCurrent));
    // A caret moved left past the compose frame (beyond its tolerance) is not projected.
    const auto pastEdge = Projector::projectKeystroke(baseState("ab", 52), 5, std::nullopt, 1,
                                                      Readiness::preserveCurrent, measuring.measurer());
    ASSERT_TRUE(pastEdge);
    EXPECT_FALSE(pastEdge->placement());
}

TEST(SuggestionSurfaceProjectorTest, RefusesKeystrokesThatAreNeitherAnInsertionNorADeletion) {
    const auto base = baseState("Hello");
    EXPECT_FALSE(Projector::projectKeystroke(base, 5, std::string(), 0, Readiness::preserveCurrent));
    EXPECT_FALSE(Projector::projectKeystroke(base, 5, std::string(), 2, Readiness::preserveCurrent));
    EXPECT_FALSE(Projector::projectKeystroke(base, 5, std::string("x"), 1, Readiness::preserveCurrent));
    EXPECT_FALSE(Projector::projectKeystroke(base, 5, std::nullopt, 0, Readiness::preserveCurrent));
}

TEST(SuggestionSurfaceProjectorTest, KeepsTheProjectionBaseWhileTheDraftExtendsItAndShortensItOtherwise) {
    RecordingMeasurer measuring{5};
    auto projectedBase = baseState("wor");
    projectedBase.proofKind = SuggestionSurfaceProofKind::projected;
    projectedBase.draft = "word";
    projectedBase.projectionBaseDraft = "wor";

    const auto extended = Projector::projectKeystroke(projectedBase, 5, std::string("s"), 0,
                                                      Readiness::preserveCurrent, measuring.measurer());
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->projectionBaseDraft, "wor");

    auto shortened = Projector::projectKeystroke(projectedBase, 5, std::nullopt, 2, Readiness::preserveCurrent,
                                                 measuring.measurer());
    ASSERT_TRUE(shortened);
    EXPECT_EQ(shortened->draft, "wo");
    EXPECT_EQ(shortened->projectionBaseDraft, "wo");

    // A live base is its own projection base.
    const auto fromLive = Projector::projectKeystroke(baseState("Hi"), 5, std::string("!"), 0,
                                                      Readiness::preserveCurrent, measuring.measurer());
    ASSERT_TRUE(fromLive);
    EXPECT_EQ(fromLive->projectionBaseDraft, "Hi");
}

TEST(SuggestionSurfaceProjectorTest, AcceptedTextKeepsTheRevisionAndMeasuresOnlyTheCurrentLinesTail) {
    RecordingMeasurer measuring{30};
    std::string longLine;
    for (int i = 0; i < 100; ++i) longLine += static_cast<char>('a' + i % 26);
    const auto accepted =
        Projector::projectAcceptedText(" soon", baseState("First line\n" + longLine), measuring.measurer());
    EXPECT_EQ(accepted.revisionId, 4u);
    EXPECT_EQ(accepted.draft, "First line\n" + longLine + " soon");
    ASSERT_EQ(measuring.asked.size(), 1u);
    EXPECT_EQ(measuring.asked[0].first, longLine.substr(36));
    EXPECT_EQ(accepted.placement()->caretRect.x, 130);

    const auto nonRenderable = Projector::nonRenderableAcceptedSurface(" soon", baseState("Hi"));
    EXPECT_EQ(nonRenderable.draft, "Hi soon");
    EXPECT_EQ(nonRenderable.revisionId, 4u);
    EXPECT_FALSE(nonRenderable.placement());
    EXPECT_FALSE(nonRenderable.canInject);
    EXPECT_EQ(nonRenderable.proofKind, SuggestionSurfaceProofKind::projected);

    EXPECT_EQ(Projector::currentLineTail(""), "");
    EXPECT_EQ(Projector::currentLineTail("one\r\ntwo"), "two");
    EXPECT_EQ(Projector::currentLineTail("ends with a break\n"), "");
}

// The line's tail read from the whole draft's characters: back to the last newline character, at
// most 64 characters.
std::string_view wholeDraftLineTail(std::string_view draft) {
    const auto characters = text::graphemes(draft);
    std::size_t first = characters.size();
    while (first > 0 && characters.size() - first < 64 && !text::isNewlineCharacter(characters[first - 1])) --first;
    std::size_t offset = 0;
    for (std::size_t index = 0; index < first; ++index) offset += characters[index].size();
    return draft.substr(offset);
}

// The tail is read from the draft's end; it must be the whole draft's answer where a character
// straddles the 64th place or the line break.
TEST(SuggestionSurfaceProjectorTest, TheLinesTailIsTheWholeDraftsAnswer) {
    const std::string sixtyThree(63, 'x');
    const std::vector<std::string> drafts = {
        "e\u0301" + sixtyThree,                                     // a combining mark on the 64th character from the end
        "ab\u0301" + sixtyThree,                                    // and one on the 64th character's neighbour
        "\U0001F469\u200D\U0001F469\u200D\U0001F467" + sixtyThree,  // an emoji sequence there
        "\U0001F1E6\U0001F1FA\U0001F1E6" + sixtyThree,              // regional indicators pair from the start
        "line\r\n\u0301tail",                                       // a mark after CR LF starts the next line
        "one\u2028two",                                             // a line separator ends a line
        "\u0915\u094D\u0937" + sixtyThree,
        sixtyThree + "\n",
    };
    for (const auto& draft : drafts) {
        EXPECT_EQ(Projector::currentLineTail(draft), wholeDraftLineTail(draft)) << ::testing::PrintToString(draft);
        EXPECT_EQ(Projector::currentLineTail(std::string(200, 'a') + draft), wholeDraftLineTail(std::string(200, 'a') + draft));
    }

    const std::vector<std::string> pieces = {"a", " ", "\n", "\r", "\r\n", "\u2028", "e", "\u0301", "\u200D",
                                             "\U0001F469", "\U0001F3FD", "\U0001F1E6", "\u0915", "\u094D", "\uAC00",
                                             "\u11A8", "\x80", "\xE2\x80"};
    std::mt19937 random(20261228);
    for (int sample = 0; sample < 2000; ++sample) {
        std::string draft = testing::randomText(random, pieces, 0, 220);
        ASSERT_EQ(Projector::currentLineTail(draft), wholeDraftLineTail(draft)) << ::testing::PrintToString(draft);
    }
}

class SuggestionSurfaceProjectorFontTest : public testing::SurfaceAdapterTest {};

TEST_F(SuggestionSurfaceProjectorFontTest, WithoutAMeasurerTheAdvanceIsMeasuredInThePlacementsFont) {
    const auto font = desktop::Font::named("Helvetica", 13);
    const double expected = font->width("Hi there") - font->width("Hi the");
    const auto advance = Projector::contextualAdvance("Hi the", "re", placementAt(100, 200), {});
    ASSERT_TRUE(advance);
    EXPECT_DOUBLE_EQ(*advance, expected);
    EXPECT_EQ(Projector::contextualAdvance("Hi", "", placementAt(100, 200), {}), 0.0);

    // Without a size the font is fitted to the line height; an unknown name is the system font.
    auto unsized = placementAt(100, 200);
    unsized.fontSize.reset();
    unsized.fontName = "No Such Font";
    const auto size = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight("No Such Font", 18).value();
    const auto system = desktop::Font::system(size);
    EXPECT_DOUBLE_EQ(*Projector::contextualAdvance("a", "b", unsized, {}), system->width("ab") - system->width("a"));
}

}  // namespace
}  // namespace corvaline
