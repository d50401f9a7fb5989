#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Finder = TeamsFocusedEditableFinder;

class TeamsFocusedEditableFinderTest : public testing::TeamsSurfaceTest {
protected:
    void SetUp() override { launchEmptyWindow(); }

    std::optional<std::string> found() {
        const auto hit = Finder::find(optionalRoot(), reader);
        if (!hit) return std::nullopt;
        return idOf(hit->element);
    }
    void focusApplicationOn(std::string_view id) {
        setAttribute("application", "AXFocusedUIElement", ax::Value::element(element(id)));
    }
    // A composer whose own focus flag reads false: only a focus route finds it.
    Node unfocusedTextArea(std::string id) const {
        auto node = textArea(std::move(id));
        node.focused = false;
        return node;
    }
};

TEST_F(TeamsFocusedEditableFinderTest, ACandidateCarriesItsTextsAndTheRootItselfIsTestedFirst) {
    add("window", textArea("compose"));
    setAttribute("compose", "AXDescription", ax::Value::string("Type a message"));
    setAttribute("compose", "AXPlaceholderValue", ax::Value::string("Type a message"));
    setAttribute("compose", "AXDOMIdentifier", ax::Value::string("new-message-input"));
    setAttribute("compose", "ChromeAXNodeId", ax::Value::string(" 88 "));

    const auto hit = Finder::find(std::optional(element("compose")), reader);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->role, "AXTextArea");
    EXPECT_EQ(hit->description, "Type a message");
    EXPECT_EQ(hit->title, "");
    EXPECT_EQ(hit->placeholder, "Type a message");
    EXPECT_EQ(hit->domIdentifier, "new-message-input");
    EXPECT_EQ(hit->chromeAXNodeID, std::optional<std::string>(" 88 "));
    EXPECT_EQ(hit->frame, (SuggestionRect{300, 800, 800, 60}));
    EXPECT_EQ(requests("compose", "AXFocusedUIElement"), 0u);

    removeAttribute("compose", "ChromeAXNodeId");
    EXPECT_EQ(Finder::find(optionalRoot(), reader)->chromeAXNodeID, std::nullopt);
    EXPECT_FALSE(Finder::find(std::optional<AXUIElement>{}, reader));
}

TEST_F(TeamsFocusedEditableFinderTest, OnlyExplicitFalsehoodsRefuseAndTheFrameMustBeUsable) {
    add("window", unfocusedTextArea("compose"));
    focusApplicationOn("compose");
    struct Case {
        std::string attribute;
        std::optional<ax::Value> value;  // absent: unreadable
        bool accepted;
    };
    const std::vector<Case> cases{
        {"AXFocused", std::nullopt, true},
        {"AXEnabled", std::nullopt, true},
        {"AXEnabled", ax::Value::boolean(true), true},
        {"AXEnabled", ax::Value::boolean(false), false},
        {"AXEditable", std::nullopt, true},
        {"AXEditable", ax::Value::boolean(false), false},
        {"AXSize", ax::Value::size({0, 60}), false},
        {"AXSize", ax::Value::size({800, 0}), false},
        {"AXPosition", ax::Value::point({INFINITY, 800}), false},
        {"AXRole", ax::Value::string("AXTextField"), false},
        {"AXRole", ax::Value::string("AXGroup"), false},
    };
    for (const auto& item : cases) {
        const auto before = host->storedAttribute(processIdentifier, "compose", item.attribute);
        if (item.value) {
            setAttribute("compose", item.attribute, *item.value);
        } else {
            fail("compose", item.attribute);
        }
        EXPECT_EQ(found().has_value(), item.accepted) << item.attribute;
        host->modifyElement(processIdentifier, "compose", [&](ax::SimulatedElement& composer) {
            composer.faults.erase(item.attribute);
            composer.attributes.erase(item.attribute);
            if (before) composer.attributes.emplace(item.attribute, *before);
        });
        ASSERT_EQ(found(), std::optional<std::string>("compose"));
    }
}

TEST_F(TeamsFocusedEditableFinderTest, TheFocusPathReachesTenLevelsAndFortyEightChildren) {
    // A chain of focused elements: the application's focused element at depth 0.
    std::string parent = "window";
    for (int level = 0; level <= 10; ++level) {
        const auto id = "level-" + std::to_string(level);
        add(parent, Node{.id = id});
        if (level > 0) setAttribute(parent, "AXFocusedUIElement", ax::Value::element(element(id)));
        parent = id;
    }
    focusApplicationOn("level-0");
    add("level-9", unfocusedTextArea("at-nine"));
    add("level-10", unfocusedTextArea("at-ten"));
    setAttribute("level-9", "AXFocusedUIElement", ax::Value::element(element("at-ten")));
    // Depth 9 reached through the chain; depth 10 never examined.
    EXPECT_EQ(found(), std::nullopt);
    setAttribute("level-8", "AXFocusedUIElement", ax::Value::element(element("at-nine")));
    EXPECT_EQ(found(), std::optional<std::string>("at-nine"));
}

TEST_F(TeamsFocusedEditableFinderTest, TheFocusPathEntersOnlyTheFirstFortyEightFocusedChildren) {
    add("window", Node{.id = "list"});
    focusApplicationOn("list");
    for (int position = 1; position <= 49; ++position) {
        const auto id = "item-" + std::to_string(position);
        add("list", Node{.id = id, .focused = position >= 48});
        add(id, unfocusedTextArea("compose-" + std::to_string(position)));
        setAttribute(id, "AXFocusedUIElement", ax::Value::element(element("compose-" + std::to_string(position))));
    }
    // Item 48 reads focused and is entered; the text area it focuses counts as focused.
    EXPECT_EQ(found(), std::optional<std::string>("compose-48"));
    setAttribute("item-48", "AXFocused", ax::Value::boolean(false));
    EXPECT_EQ(found(), std::nullopt);
}

TEST_F(TeamsFocusedEditableFinderTest, TheFallbackIsBoundedInChildrenDepthAndNodes) {
    // The 65th child is never visited.
    for (int position = 1; position <= 65; ++position) add("window", Node{.id = "child-" + std::to_string(position)});
    add("child-65", textArea("late"));
    EXPECT_EQ(found(), std::nullopt);
    add("child-64", textArea("in-reach"));
    EXPECT_EQ(found(), std::optional<std::string>("in-reach"));
}

TEST_F(TeamsFocusedEditableFinderTest, TheFallbackTestsDepthFourteenWithoutExpandingIt) {
    // The application is depth 0, the window depth 1.
    std::string parent = "window";
    for (int depth = 2; depth <= 14; ++depth) {
        const auto id = "depth-" + std::to_string(depth);
        add(parent, Node{.id = id});
        parent = id;
    }
    add("depth-14", textArea("at-fifteen"));
    EXPECT_EQ(found(), std::nullopt);
    add("depth-13", textArea("at-fourteen"));
    EXPECT_EQ(found(), std::optional<std::string>("at-fourteen"));
}

TEST_F(TeamsFocusedEditableFinderTest, TheFallbackTestsAtMostSevenHundredNodes) {
    // Application 1, window 2, then 64 groups of one group node and ten leaves each.
    for (int group = 1; group <= 64; ++group) {
        const auto id = "group-" + std::to_string(group);
        add("window", Node{.id = id});
        for (int leaf = 1; leaf <= 10; ++leaf) {
            add(id, leaf == 5 && group == 64 ? textArea("node-701") : Node{.id = id + "-" + std::to_string(leaf)});
        }
    }
    EXPECT_EQ(found(), std::nullopt);
    setAttribute("group-64-4", "AXRole", ax::Value::string("AXTextArea"));
    setAttribute("group-64-4", "AXFocused", ax::Value::boolean(true));
    setAttribute("group-64-4", "AXPosition", ax::Value::point({300, 800}));
    setAttribute("group-64-4", "AXSize", ax::Value::size({800, 60}));
    EXPECT_EQ(found(), std::optional<std::string>("group-64-4"));
}

}  // namespace
}  // namespace corvaline
