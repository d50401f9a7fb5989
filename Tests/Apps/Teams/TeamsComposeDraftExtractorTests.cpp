#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Extractor = TeamsComposeDraftExtractor;
using Branch = Extractor::BranchObservation;
using Observation = TeamsComposeDraftObservation;

TEST(TeamsComposeDraftResolutionTest, DraftSelectionAndPrefixFollowTheStaticTexts) {
    struct Case {
        std::string name;
        std::string raw;
        TeamsTextRange selected;
        std::vector<Branch> branches;
        std::optional<Observation> expected;
    };
    const Branch card{.containsQuotedCard = true, .staticTextValues = {"Grace: ", "Ship?"}};
    const std::vector<Case> cases{
        {"empty composer", "", {0, 0}, {}, Observation{"", {0, 0}}},
        {"placeholder value, caret at 0", "Type a message", {0, 0}, {}, Observation{"", {0, 0}}},
        {"placeholder value, caret at 3", "Type a message", {3, 0}, {}, std::nullopt},
        {"placeholder value beside another text", "Type a message", {0, 0}, {{false, {"x"}}}, std::nullopt},
        {"one paragraph", "Looks good", {4, 2}, {{false, {"Looks good"}}}, Observation{"Looks good", {4, 2}}},
        {"two paragraphs", "Looks\ngood", {10, 0}, {{false, {"Looks"}}, {false, {"good"}}}, std::nullopt},
        // Without a card the texts compare as strings: a decomposed é is the composed one.
        {"canonically equal", "caf\u00E9", {4, 0}, {{false, {"cafe\u0301"}}}, Observation{"caf\u00E9", {4, 0}}},
        {"selection past the draft", "Looks good", {10, 1}, {{false, {"Looks good"}}}, std::nullopt},
        {"quoted reply", "Grace: Ship?Yes ok", {18, 0}, {card, {false, {"Yes ok"}}}, Observation{"Yes ok", {6, 0}, TeamsQuotedPrefixEvidence{"Grace: Ship?"}}},
        {"longest suffix wins", "Grace: Ship?Yes ok", {18, 0}, {card, {false, {"k"}}, {false, {"", "Yes ok"}}}, Observation{"Yes ok", {6, 0}, TeamsQuotedPrefixEvidence{"Grace: Ship?"}}},
        {"card alone", "Grace: Ship?", {5, 0}, {card}, Observation{"", {0, 0}, TeamsQuotedPrefixEvidence{"Grace: Ship?"}}},
        {"a card's branch keeps everything", "Grace: Ship?", {12, 0}, {{true, {"Grace: Ship?"}}}, Observation{"", {0, 0}, TeamsQuotedPrefixEvidence{"Grace: Ship?"}}},
        {"caret inside the prefix", "Grace: Ship?Yes ok", {10, 0}, {card, {false, {"Yes ok"}}}, std::nullopt},
        {"no outside text ends the value", "Grace: Ship?Yes ok", {18, 0}, {card, {false, {"Yes"}}}, std::nullopt},
        // With a card the texts compare as bytes.
        {"decomposed suffix", "Q?caf\u00E9", {6, 0}, {card, {false, {"cafe\u0301"}}}, std::nullopt},
        // A draft that starts with a combining mark would split the character before it.
        {"prefix splitting a character", "Q?e\u0301!", {5, 0}, {card, {false, {"\u0301!"}}}, std::nullopt},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(Extractor::resolve(item.raw, item.selected, item.branches), item.expected) << item.name;
    }
}

class TeamsComposeDraftExtractorTest : public testing::TeamsSurfaceTest {
protected:
    void SetUp() override {
        launchEmptyWindow();
        add("window", textArea("compose"));
    }
    std::optional<Observation> extract(const std::string& raw, TeamsTextRange selected) {
        return Extractor::extract(raw, selected, element("compose"), reader);
    }
    void addCard() {
        add("compose", Node{.id = "card", .subrole = "AXApplicationGroup"});
        add("card", Node{.id = "card-body"});
        addStaticText("card-body", "card-text", "Grace: Ship?");
        add("compose", Node{.id = "paragraph"});
        addStaticText("paragraph", "paragraph-text", "Yes ok");
    }
};

TEST_F(TeamsComposeDraftExtractorTest, TheCardIsFoundBySubroleAnywhereInItsBranch) {
    addCard();
    EXPECT_EQ(extract("Grace: Ship?Yes ok", {18, 0}),
              (Observation{"Yes ok", {6, 0}, TeamsQuotedPrefixEvidence{"Grace: Ship?"}}));

    // A static text whose value cannot be read fails the read, inside the card too.
    host->setFault(processIdentifier, "card-text", "AXValue", ax::SimulatedFault{.responseSeconds = 1});
    EXPECT_EQ(extract("Grace: Ship?Yes ok", {18, 0}), std::nullopt);
}

TEST_F(TeamsComposeDraftExtractorTest, AFailedChildrenReadFailsTheRead) {
    addCard();
    fail("paragraph", "AXChildren");
    EXPECT_EQ(extract("Grace: Ship?Yes ok", {18, 0}), std::nullopt);
    fail("compose", "AXChildren");
    EXPECT_EQ(extract("", {0, 0}), std::nullopt);
}

TEST_F(TeamsComposeDraftExtractorTest, TheWalkStopsAtFortyEightChildrenAndElementsAndFiveLevels) {
    // The 49th child holds a static text that would contradict the value: never examined.
    for (int position = 1; position <= 48; ++position) add("compose", Node{.id = "child-" + std::to_string(position)});
    addStaticText("compose", "child-49", "other");
    EXPECT_EQ(extract("", {0, 0}), (Observation{"", {0, 0}}));
    EXPECT_EQ(extract("Type a message", {0, 0}), (Observation{"", {0, 0}}));

    // One element more below the first 48 exceeds the budget.
    add("child-1", Node{.id = "grandchild"});
    EXPECT_EQ(extract("", {0, 0}), std::nullopt);
}

TEST_F(TeamsComposeDraftExtractorTest, ABranchSixLevelsDeepFailsTheRead) {
    std::string parent = "compose";
    for (int level = 0; level <= 4; ++level) {
        const auto id = "level-" + std::to_string(level);
        add(parent, Node{.id = id});
        parent = id;
    }
    addStaticText("level-3", "at-five", "Hello");
    EXPECT_EQ(extract("Hello", {5, 0}), (Observation{"Hello", {5, 0}}));
    addStaticText("level-4", "at-six", "Hello");
    EXPECT_EQ(extract("Hello", {5, 0}), std::nullopt);
}

}  // namespace
}  // namespace corvaline
