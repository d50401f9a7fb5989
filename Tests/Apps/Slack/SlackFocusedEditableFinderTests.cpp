#include "Tests/Apps/Slack/SlackTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Finder = SlackFocusedEditableFinder;

class SlackFocusedEditableFinderTest : public testing::SlackSurfaceTest {
protected:
    std::optional<std::string> found() {
        const auto candidate = Finder::find(optionalRoot(), reader);
        if (!candidate) return std::nullopt;
        return idOf(candidate->element);
    }

    // A chain of groups below the window, `focused` all the way, ending in a composer at `depth`
    // below the application element.
    void chain(int depth, bool focused) {
        std::string parent = "window";
        for (int level = 2; level < depth; ++level) {
            parent = add(parent, Node{.id = "n" + std::to_string(level), .focused = focused});
        }
        add(parent, textArea("composer"));
    }
};

// The focus path examines 48 levels; the fallback tests nodes down to depth 64 and expands
// none below 63. The window is at depth 1.
TEST_F(SlackFocusedEditableFinderTest, EverySearchStopsAtItsDepth) {
    struct Case {
        int depth;
        bool focusedPath;
        bool found;
        size_t windowChildrenReads;  // 1: the focus path found it; 2: the fallback ran as well
    };
    for (const auto& test : {Case{47, true, true, 1}, Case{48, true, true, 2}, Case{64, false, true, 2},
                             Case{65, false, false, 2}}) {
        SCOPED_TRACE(test.depth);
        desktop.reset();
        launchEmptyWindow();
        setAttribute("window", "AXFocused", ax::Value::boolean(true));
        chain(test.depth, test.focusedPath);
        EXPECT_EQ(found(), test.found ? std::optional<std::string>("composer") : std::nullopt);
        EXPECT_EQ(requests("window", "AXChildren"), test.windowChildrenReads);
        if (test.depth == 65) {
            // Tested at depth 64, never expanded.
            EXPECT_EQ(requests("n64", "AXRole"), 1u);
            EXPECT_EQ(requests("n64", "AXChildren"), 0u);
        }
    }
}

// The focus path enters every focused child, however many come before it (the read's deadline
// bounds its time); the fallback expands only the first 512 children of a node.
TEST_F(SlackFocusedEditableFinderTest, TheFocusPathExaminesEveryChildTheFallbackThe512First) {
    struct Case {
        size_t position;
        bool focusedBranch;  // the composer's branch reads focused: the focus path can enter it
        bool found;
        size_t windowChildrenReads;  // 1: the focus path found it; 2: the fallback ran as well
    };
    for (const auto& test : {Case{512, true, true, 1}, Case{513, true, true, 1}, Case{2000, true, true, 1},
                             Case{512, false, true, 2}, Case{513, false, false, 2}}) {
        SCOPED_TRACE(::testing::Message() << test.position << (test.focusedBranch ? " focused" : " unfocused"));
        desktop.reset();
        launchEmptyWindow();
        for (size_t index = 1; index < test.position; ++index) add("window", Node{.id = "c" + std::to_string(index)});
        const auto branch = add("window", Node{.id = "branch", .focused = test.focusedBranch});
        add(branch, textArea("composer"));
        setAttribute("application", "AXFocusedUIElement", ax::Value::element(element("window")));
        EXPECT_EQ(found(), test.found ? std::optional<std::string>("composer") : std::nullopt);
        EXPECT_EQ(requests("window", "AXChildren"), test.windowChildrenReads);
        // The focus path asked whether the branch has focus, wherever it stands.
        EXPECT_EQ(requests("branch", "AXFocused"), 1u);
    }
}

TEST_F(SlackFocusedEditableFinderTest, TheFallbackTestsAt3000Nodes) {
    // The application, the window, 499 groups of five and one of `last` children.
    for (const int last : {3, 4}) {
        SCOPED_TRACE(last);
        desktop.reset();
        launchEmptyWindow();
        for (int group = 1; group <= 500; ++group) {
            const auto id = add("window", Node{.id = "g" + std::to_string(group)});
            const int children = group == 500 ? last : 5;
            for (int child = 1; child <= children; ++child) {
                const bool isComposer = group == 500 && child == children;
                add(id, isComposer ? textArea("composer") : Node{.id = id + "-" + std::to_string(child)});
            }
        }
        // Node 3000 is tested, node 3001 is not.
        EXPECT_EQ(found(), last == 3 ? std::optional<std::string>("composer") : std::nullopt);
        EXPECT_EQ(requests("composer", "AXRole"), last == 3 ? 1u : 0u);
    }
}

TEST_F(SlackFocusedEditableFinderTest, OnlyAFocusedTextAreaWithAFrameIsAComposer) {
    launchEmptyWindow();
    // The focused element has no height: the path goes on through focused children, and the
    // fallback finds the composer that is not on it.
    add("window", Node{.id = "flat", .role = "AXTextArea", .frame = SuggestionRect{0, 0, 100, 0}, .focused = true});
    add("window", Node{.id = "field", .role = "AXTextField", .frame = SuggestionRect{0, 0, 100, 20}, .focused = true});
    add("window", Node{.id = "unfocused", .role = "AXTextArea", .frame = SuggestionRect{0, 0, 100, 20}, .focused = false});
    add("window", textArea("composer"));
    setAttribute("application", "AXFocusedUIElement", ax::Value::element(element("flat")));
    const auto candidate = Finder::find(optionalRoot(), reader);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(idOf(candidate->element), "composer");
    EXPECT_EQ(candidate->role, "AXTextArea");
    // Neither description nor node identifier: an empty description, an absent identifier.
    EXPECT_EQ(candidate->description, "");
    EXPECT_EQ(candidate->chromeAXNodeID, std::nullopt);
    EXPECT_EQ(candidate->frame, (SuggestionRect{120, 700, 840, 60}));
    EXPECT_FALSE(Finder::find(std::optional<AXUIElement>{}, reader));
}

TEST_F(SlackFocusedEditableFinderTest, ARootThatIsTheComposerIsTakenWithoutTheFocusPath) {
    launchEmptyWindow();
    add("window", textArea("composer"));
    const auto root = std::optional(element("composer"));
    const auto candidate = Finder::find(root, reader);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(requests("composer", "AXFocusedUIElement"), 0u);
}

}  // namespace
}  // namespace corvaline
