#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexResponseSelectionCaptureAttemptOutcome.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexResponseSelectionCaptureReader.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/ProjectedCodexTranscriptReader.h"
#include "Tests/SurfaceAdapters/Codex/CodexTranscriptTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace {

using CaptureReader = CodexResponseSelectionCaptureReader;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;

TEST(CodexCaptureOutcomeTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("captured"), Outcome::captured);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("invalidRootProcess"), Outcome::invalidRootProcess);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("storeInvalidCandidate"), Outcome::storeInvalidCandidate);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("Captured"), std::nullopt);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome(""), std::nullopt);
    for (int index = 0; index <= static_cast<int>(Outcome::captured); ++index) {
        const auto outcome = static_cast<Outcome>(index);
        EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome(name(outcome)), outcome) << index;
    }

    EXPECT_FALSE(CaptureReader::isValid(CodexUserTurn::text(" \n  \n")));
    EXPECT_TRUE(CaptureReader::isValid(CodexUserTurn::text(" Fix it ")));
    EXPECT_FALSE(CaptureReader::isValid(CodexUserTurn::responseAnnotations({.count = 0})));
    EXPECT_TRUE(CaptureReader::isValid(CodexUserTurn::responseAnnotations({.count = 1})));
}

class CodexTaskViewTest : public CodexTranscriptTest {
protected:
    void SetUp() override { load("codex-task-view.json"); }
    std::optional<AXUIElement> focused() const {
        return CaptureReader::focusedCodexWebArea<AXUIElement>(element("application"), element("window"), reader);
    }
    std::optional<AXUIElement> scanned() const {
        return CaptureReader::uniqueCodexWebArea<AXUIElement>(element("window"), reader);
    }
    bool is(const std::optional<AXUIElement>& found, std::string_view id) const {
        return id.empty() ? !found : found && *found == element(id);
    }
};

TEST_F(CodexTaskViewTest, LocatesTheWebAreaFromTheFocusOrByAScan) {
    EXPECT_TRUE(is(focused(), "webArea"));
    // The application's focus outside the web area: the window's own focus is tried next.
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("newTask"))));
    EXPECT_TRUE(is(focused(), "webArea"));
    // Focus in another window never meets the focused window.
    host->setAttribute(processIdentifier, "window", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("otherField"))));
    EXPECT_TRUE(is(focused(), ""));
    EXPECT_TRUE(is(scanned(), "webArea"));

    struct Case {
        const char* title;
        bool codex;
    };
    for (const auto& c : std::vector<Case>{{"CODEX", true}, {" codex\n", true}, {"codex tasks", false}, {"", false}}) {
        SCOPED_TRACE(c.title);
        setString("webArea", "AXTitle", c.title);
        EXPECT_EQ(CaptureReader::isCodexWebArea<AXUIElement>(element("webArea"), reader), c.codex);
    }
}

TEST_F(CodexTaskViewTest, RefusesTwoWebAreas) {
    // Nested on the focus's ancestry, and anywhere in the window for the scan.
    add("container", codexElement("nested", "AXWebArea", {}, {{"AXTitle", "Codex"}}));
    add("nested", codexElement("nestedText", "AXStaticText", {}, {{"AXValue", "x"}}));
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("nestedText"))));
    host->setAttribute(processIdentifier, "window", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("nestedText"))));
    EXPECT_TRUE(is(focused(), ""));
    // The scan does not look below the outer web area, so the nested one is not met; a second
    // one beside it is.
    EXPECT_TRUE(is(scanned(), "webArea"));
    add("sidebar", codexElement("second", "AXWebArea", {}, {{"AXTitle", "codex"}}));
    EXPECT_TRUE(is(scanned(), ""));
}

TEST_F(CodexTaskViewTest, BoundsTheWindowScan) {
    // 240 children are looked below, 241 are not.
    fresh();
    load("codex-thread-empty.json");
    const auto crowded = add("window", codexElement("crowded", "AXGroup", {}));
    for (int index = 0; index < 239; ++index) add(crowded, codexElement("leaf" + std::to_string(index), "AXGroup", {}));
    add(crowded, codexElement("area", "AXWebArea", {}, {{"AXTitle", "codex"}}));
    EXPECT_TRUE(is(scanned(), "area"));
    add(crowded, codexElement("leaf-extra", "AXGroup", {}));
    EXPECT_TRUE(is(scanned(), ""));

    // Exactly 3000 visits complete; a 3001st gives none though the web area was found first.
    fresh();
    load("codex-thread-empty.json");
    host->modifyElement(processIdentifier, "window", [](ax::SimulatedElement& window) { window.children.clear(); });
    add("window", codexElement("area", "AXWebArea", {}, {{"AXTitle", "codex"}}));
    for (int index = 0; index < 8; ++index) add("window", codexElement("w" + std::to_string(index), "AXGroup", {}));
    for (int group = 0; group < 13; ++group) {
        const auto id = add("window", codexElement("g" + std::to_string(group), "AXGroup", {}));
        for (int leaf = 0; leaf < 229; ++leaf) add(id, codexElement(id + "-" + std::to_string(leaf), "AXGroup", {}));
    }
    EXPECT_TRUE(is(scanned(), "area"));
    add("g12", codexElement("one-more", "AXGroup", {}));
    EXPECT_TRUE(is(scanned(), ""));
}

TEST_F(CodexTaskViewTest, FindsTheReplyAroundASelectionEnd) {
    // From deep inside the reply, the search climbs to the level of the headings.
    const auto scope = CaptureReader::responseScope<AXUIElement>(element("reply2Text"), reader);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->container, element("container"));
    EXPECT_EQ(scope->agentHeading, element("agentHeading2"));
    EXPECT_EQ(scope->endControl, element("fork2"));  // labelled only in its title, in other capitals
    EXPECT_EQ(scope->ownerIndex, 8);
    EXPECT_EQ(scope->endIndex, 10);
    ASSERT_EQ(scope->elements.size(), 6u);
    EXPECT_EQ(scope->elements.front(), element("userHeading2"));

    // The owner may be the agent heading itself.
    const auto fromHeading = CaptureReader::responseScope<AXUIElement>(element("agentHeading1"), reader);
    ASSERT_TRUE(fromHeading);
    EXPECT_EQ(fromHeading->endControl, element("fork1"));

    // Without its end control the reply's end search runs into the next user heading: no scope.
    setString("fork1", "AXDescription", "Share");
    EXPECT_FALSE(CaptureReader::responseScope<AXUIElement>(element("reply1Text"), reader));
    // A child index reported equal to the child count ends the search.
    host->modifyElement(processIdentifier, "reply2Inner", [&](ax::SimulatedElement& inner) {
        inner.parameterized["AXIndexForChildUIElement"] = {{.answer = ax::Answer::of(ax::Value::integer(1))}};
    });
    EXPECT_FALSE(CaptureReader::responseScope<AXUIElement>(element("reply2Text"), reader));
}

TEST(CodexReplyScopeWindowTest, KeepsAtMost240ChildrenAroundTheOwner) {
    struct Case {
        int64_t index;
        int64_t count;
        AXIndexRange window;
    };
    for (const auto& c : std::vector<Case>{{10, 1000, {0, 240}}, {500, 1000, {340, 580}}, {250, 300, {60, 300}},
                                           {3, 5, {0, 5}}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(CaptureReader::scopeWindowRange(c.index, c.count), c.window);
    }
}

TEST_F(CodexTaskViewTest, FindsAReplyInALongContainer) {
    // 1000 children with the reply's exchange at 497..502.
    fresh();
    load("codex-thread-empty.json");
    for (int index = 0; index < 1000; ++index) {
        const auto id = "c" + std::to_string(index);
        if (index == 497) {
            add("content", codexElement(id, "AXHeading", {}, {{"AXTitle", "You said:"}}));
        } else if (index == 499) {
            add("content", codexElement(id, "AXHeading", {}, {{"AXTitle", "ChatGPT said:"}}));
        } else if (index == 502) {
            add("content", codexElement(id, "AXButton", {}, {{"AXDescription", "Continue in new task from here"}}));
        } else {
            add("content", codexElement(id, "AXGroup", {}));
        }
    }
    const auto scope = CaptureReader::responseScope<AXUIElement>(element("c500"), reader);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->ownerIndex, 160);
    EXPECT_EQ(scope->endIndex, 162);
    EXPECT_EQ(scope->elements.size(), 6u);
}

// --- The projected reader ---

TEST_F(CodexTaskViewTest, ProjectsOneReplyAsAWholeThread) {
    using Projected = ProjectedCodexTranscriptReader<AXUIElement>;
    using Element = Projected::Element;
    const auto root = Element::root();
    const Projected empty({}, reader);
    EXPECT_EQ(empty.childrenResult(root, 0.1f), AXChildrenReadResult<Element>::available({}));

    const Projected projected({element("userHeading2"), element("user2")}, reader);
    EXPECT_EQ(projected.childCount(root, 0.1f), 2);
    EXPECT_EQ(projected.childIndex(Element::live(element("user2")), root, 0.1f), 1);
    EXPECT_EQ(projected.children(root, {.lowerBound = 1, .upperBound = 3}, 0.1f), std::nullopt);
    EXPECT_EQ(projected.stringAttribute("AXRole", root, 0.1f), "AXScrollArea");
    EXPECT_EQ(projected.stringAttribute("AXTitle", root, 0.1f), std::nullopt);
    EXPECT_EQ(projected.stringAttributeResult("AXTitle", root, 0.1f), AXStringReadResult::noValue());
    EXPECT_EQ(projected.intAttributeResult("AXARIARowCount", root, 0.1f), AXIntReadResult::noValue());
    EXPECT_EQ(projected.stableIdentity(root), "projected-root");
    EXPECT_EQ(projected.stableIdentity(Element::live(element("user2"))), reader.stableIdentity(element("user2")));
    EXPECT_TRUE(projected.elementsEqual(root, root));
    EXPECT_FALSE(projected.elementsEqual(root, Element::live(element("user2"))));
    EXPECT_TRUE(projected.elementsEqual(Element::live(element("user2")), Element::live(element("user2"))));
    EXPECT_EQ(projected.stringAttribute("AXTitle", Element::live(element("userHeading2")), 0.1f), "  YOU   said: ");
    EXPECT_EQ(projected.elementAttribute("AXParent", Element::live(element("user2")), 0.1f),
              Element::live(element("container")));

    // A live element whose children cannot be read: absent, and the live reader's own failure.
    failReads("user2", "AXChildren");
    EXPECT_EQ(projected.children(Element::live(element("user2")), 0.1f), std::nullopt);
    EXPECT_EQ(projected.childrenResult(Element::live(element("user2")), 0.1f),
              AXChildrenReadResult<Element>::failure());
}

TEST_F(CodexTaskViewTest, TheTranscriptOfOneReplyScopeIsExactlyItsExchange) {
    const auto scope = CaptureReader::responseScope<AXUIElement>(element("reply2Text"), reader);
    ASSERT_TRUE(scope);
    const ProjectedCodexTranscriptReader<AXUIElement> projected(scope->elements, reader);
    const auto read = CodexTranscriptExtractor::read<ProjectedCodexTranscriptElement<AXUIElement>>(
        ProjectedCodexTranscriptElement<AXUIElement>::root(), projected);
    ASSERT_TRUE(read.is<CodexTranscriptRead::Proven>());
    ASSERT_EQ(read.transcript()->size(), 1u);
    const auto& only = read.transcript()->front();
    EXPECT_EQ(only.userTurn.text(), "Now add a test");
    EXPECT_EQ(only.agentMessage, "Added a test for the linker.");
}

}  // namespace
}  // namespace corvaline::testing
