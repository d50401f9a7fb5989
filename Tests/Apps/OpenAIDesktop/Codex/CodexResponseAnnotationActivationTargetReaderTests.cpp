#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseAnnotationActivationTargetReader.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexInteractionTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using TargetReader = CodexResponseAnnotationActivationTargetReader;

// The button of the fixture lies at (200, 300) and measures 90 by 28 points.
class CodexActivationTargetTest : public CodexReplySelectionTest {
protected:
    std::optional<CodexResponseAnnotationActivationTargetProof> proof() {
        return TargetReader::currentProof(root(), processIdentifier);
    }
    bool live(double x, double y) { return TargetReader::isProvenAddToChatTarget(root(), processIdentifier, x, y); }
    void setSize(double width, double height) {
        host->setAttribute(processIdentifier, "addToChat", "AXSize",
                           ax::Answer::of(ax::Value::size(ax::Size{width, height})));
    }
    void addButton(std::string id) {
        auto button = codexElement(std::move(id), "AXButton", {}, {{"AXDescription", "Add to chat"}});
        button.actionNames = {"AXPress"};
        add("selectionOverlay", std::move(button));
    }
};

TEST_F(CodexActivationTargetTest, ProvesTheOneAddToChatButtonOfTheOverlay) {
    const auto found = proof();
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (CodexResponseAnnotationActivationTargetProof{
                          .processIdentifier = processIdentifier,
                          .focusedWindowIdentity = CodexResponseSelectionCaptureStore::windowIdentity(element("window")),
                          .minX = 200,
                          .minY = 300,
                          .maxX = 290,
                          .maxY = 328}));
    EXPECT_FALSE(TargetReader::currentProof(root(), processIdentifier + 1));

    // A second button in the overlay: no proof, and no point is proven.
    addButton("second");
    EXPECT_FALSE(proof());
    EXPECT_FALSE(live(220, 310));
}

TEST_F(CodexActivationTargetTest, RecognisesOnlyTheExactButton) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool exact;
    };
    for (const auto& c : std::vector<Case>{
             {"as loaded", [] {}, true},
             {"labelled in its title", [&] {
                  setString("addToChat", "AXTitle", "Add to chat");
                  setString("addToChat", "AXDescription", "");
              },
              true},
             {"labelled twice", [&] { setString("addToChat", "AXTitle", "Add to chat"); }, false},
             {"other capitals", [&] { setString("addToChat", "AXDescription", "Add to Chat"); }, false},
             {"padded", [&] { setString("addToChat", "AXDescription", "Add to chat "); }, false},
             {"disabled", [&] { setBool("addToChat", "AXEnabled", false); }, false},
             {"no enabled state", [&] { remove("addToChat", "AXEnabled"); }, true},
             {"cannot be pressed", [&] {
                  host->modifyElement(processIdentifier, "addToChat",
                                      [](ax::SimulatedElement& button) { button.actionNames = {"AXShowMenu"}; });
              },
              false},
             {"not a button", [&] { setString("addToChat", "AXRole", "AXLink"); }, false},
         }) {
        SCOPED_TRACE(c.what);
        fresh();
        load("codex-reply-selection.json");
        c.change();
        EXPECT_EQ(TargetReader::isExactAddToChatButton(element("addToChat"), reader), c.exact);
        EXPECT_EQ(proof().has_value(), c.exact);
    }
}

TEST_F(CodexActivationTargetTest, TakesButtonsOfAPlausibleSizeOnly) {
    struct Case {
        double width;
        double height;
        bool accepted;
    };
    for (const auto& c : std::vector<Case>{{30, 20, true}, {240, 60, true}, {29, 28, false}, {241, 28, false}, {90, 19.5, false}, {90, 61, false}, {90, 28, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
        setSize(c.width, c.height);
        EXPECT_EQ(proof().has_value(), c.accepted);
        EXPECT_EQ(live(205, 305), c.accepted);
    }
}

TEST_F(CodexActivationTargetTest, TestsPointsAgainstTheProofAndTheLiveButton) {
    const auto kept = *proof();
    const auto matches = [&](double x, double y) {
        return TargetReader::matches(kept, root(), processIdentifier, x, y);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double x;
        double y;
        bool cached;
        bool live;
    };
    for (const auto& c : std::vector<Case>{
             {"inside", 220, 310, true, true},
             {"on the label inside the button", 215, 310, true, true},
             // One point left: inside both slacks, but the hit test finds the window there.
             {"one point left", 199, 310, true, false},
             {"one point right", 291, 310, true, false},
             {"1.5 points left", 198.5, 310, false, false},
             {"one point below", 250, 329, true, false},
             {"not a number", nan, 310, false, false},
             {"infinite", 220, infinity, false, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matches(c.x, c.y), c.cached);
        EXPECT_EQ(live(c.x, c.y), c.live);
    }
    EXPECT_FALSE(TargetReader::matches(kept, root(), processIdentifier + 1, 220, 310));

    // A proof says nothing once the focused window changed, even at the same point.
    add("application", codexElement("otherWindow", "AXWindow", {}));
    host->setAttribute(processIdentifier, "application", "AXFocusedWindow",
                       ax::Answer::of(ax::Value::element(element("otherWindow"))));
    EXPECT_FALSE(matches(220, 310));
    EXPECT_FALSE(live(220, 310));
}

TEST_F(CodexActivationTargetTest, NeedsTheWebAreasOnlyChildToHoldTheOverlay) {
    add("webArea", codexElement("banner", "AXGroup", {}));
    EXPECT_FALSE(proof());
}

TEST_F(CodexActivationTargetTest, RejectsBadPointsBeforeAnyRequest) {
    const auto kept = *proof();
    host->clearRequests();
    EXPECT_FALSE(live(std::numeric_limits<double>::quiet_NaN(), 1));
    EXPECT_FALSE(live(1, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(TargetReader::matches(kept, root(), processIdentifier, 1, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(TargetReader::matches(kept, root(), processIdentifier, 500, 310));  // outside the slack
    EXPECT_TRUE(host->requests().empty());
}

}  // namespace
}  // namespace corvaline::testing
