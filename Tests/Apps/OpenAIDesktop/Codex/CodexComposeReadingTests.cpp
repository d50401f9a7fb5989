#include "Apps/OpenAIDesktop/Codex/Extraction/CodexDraftNormalizer.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexFocusedEditableFinder.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexPlacementExtractor.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptScopeResolver.h"
#include "SurfaceAdapters/AgentChat/AgentChatPlacementRules.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexSurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Finder = CodexFocusedEditableFinder;
using Resolver = CodexTranscriptScopeResolver;
using Normalizer = CodexDraftNormalizer;
using Target = OpenAIDesktopWritingTarget;

class CodexComposeReadingTest : public CodexSurfaceTest {
public:
    void fresh(std::string_view fixture) {
        host = ax::SimulatedAccessibilityHost::make();
        ax::SimulatedAccessibilityHost::install(host);
        load(fixture);
    }
    void setFrame(std::string_view id, double x, double y, double width, double height) {
        host->setAttribute(processIdentifier, id, "AXPosition", ax::Answer::of(ax::Value::point(ax::Point{x, y})));
        host->setAttribute(processIdentifier, id, "AXSize",
                           ax::Answer::of(ax::Value::size(ax::Size{width, height})));
    }
    std::optional<Finder::FocusedEditableCandidate> candidateOf(
        std::string_view id, Target target = Target::taskComposer,
        std::optional<std::string> identity = std::nullopt) const {
        return Finder::candidate(element(id), reader, true, element("main"), target, identity, true, false);
    }
    std::string group(std::string_view parent, std::string id, std::initializer_list<std::string> classes) {
        const auto added = add(parent, simulatedElement(std::move(id), {{"AXRole", "AXGroup"}}));
        setClasses(added, classes);
        return added;
    }
    std::string staticText(std::string_view parent, std::string id, std::string value) {
        return add(parent, simulatedElement(std::move(id), {{"AXRole", "AXStaticText"}, {"AXValue", std::move(value)}}));
    }
};

// MARK: Finder

TEST_F(CodexComposeReadingTest, FindsTheRoutedComposerAndItsThread) {
    load("codex-thread.json");
    setFrame("composer", 300, 600, 500, 40);
    const auto found = Finder::find(root(), reader, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->element, element("composer"));
    // One class-list entry holding two names is two classes.
    EXPECT_EQ(found->domClasses, (std::vector<std::string>{"ProseMirror", "ProseMirror-focused"}));
    EXPECT_EQ(found->role, "AXTextArea");
    EXPECT_EQ(found->writingTarget, Target::taskComposer);
    EXPECT_FALSE(found->taskTranscriptIsProvenEmpty);
    ASSERT_TRUE(found->transcriptScope);
    EXPECT_EQ(found->transcriptScope->threadContainer, element("thread"));
    EXPECT_EQ(found->transcriptScope->composerBranch, element("composerArea"));
    EXPECT_EQ(found->transcriptRoot(), element("transcript"));
    const auto withoutScope = Finder::find(root(), reader, false);
    ASSERT_TRUE(withoutScope);
    EXPECT_FALSE(withoutScope->transcriptScope);

    fresh("chatgpt-composer.json");  // "prompt-textarea" on the ChatGPT route
    EXPECT_FALSE(Finder::find(root(), reader, true));

    fresh("codex-new-task.json");
    setFrame("composer", 300, 600, 500, 40);
    const auto newTask = Finder::find(root(), reader, true);
    ASSERT_TRUE(newTask);
    EXPECT_TRUE(newTask->taskTranscriptIsProvenEmpty);
    EXPECT_FALSE(newTask->transcriptScope);

    fresh("codex-comment-editor.json");
    setFrame("editor", 300, 300, 300, 40);
    const auto editor = Finder::find(root(), reader, true);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->writingTarget, Target::responseAnnotationComment);
    EXPECT_TRUE(editor->responseAnnotationIdentity);
    EXPECT_FALSE(editor->transcriptScope);
}

TEST_F(CodexComposeReadingTest, TestsTheOneElementItIsGiven) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(CodexComposeReadingTest&)> edit;
        bool accepted;
        Target target = Target::taskComposer;
        std::optional<std::string> identity = std::nullopt;
    };
    const std::vector<Case> cases{
        {"as the fixture has it", [](auto&) {}, true},
        {"disabled", [](auto& t) { t.setBool("composer", "AXEnabled", false); }, false},
        {"enabled state absent", [](auto& t) { t.remove("composer", "AXEnabled"); }, true},
        {"not editable", [](auto& t) { t.setBool("composer", "AXEditable", false); }, false},
        {"value not settable",
         [](auto& t) {
             t.host->modifyElement(t.processIdentifier, "composer", [](ax::SimulatedElement& e) { e.settable.clear(); });
         },
         false},
        {"no composer class", [](auto& t) { t.setClasses("composer", {"editor"}); }, false},
        {"the prompt identifier instead",
         [](auto& t) {
             t.setClasses("composer", {"editor"});
             t.setString("composer", "AXDOMIdentifier", "prompt-textarea");
         },
         true},
        {"not a text area", [](auto& t) { t.setString("composer", "AXRole", "AXTextField"); }, false},
        {"empty frame", [](auto& t) { t.setFrame("composer", 300, 600, 0, 40); }, false},
        {"infinite frame", [&](auto& t) { t.setFrame("composer", 300, 600, infinity, 40); }, false},
        {"a comment editor without identity", [](auto&) {}, false, Target::responseAnnotationComment},
        {"a comment editor with identity", [](auto&) {}, true, Target::responseAnnotationComment, "annotation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh("codex-thread.json");
        setFrame("composer", 300, 600, 500, 40);
        c.edit(*this);
        const auto found = candidateOf("composer", c.target, c.identity);
        ASSERT_EQ(found.has_value(), c.accepted);
        if (!found) continue;
        // The comment editor is never given a thread, even when one was asked for.
        EXPECT_EQ(found->transcriptScope.has_value(), c.target == Target::taskComposer);
        EXPECT_EQ(found->responseAnnotationIdentity, c.identity);
    }
}

TEST_F(CodexComposeReadingTest, TheThreadScopeIsProvedWithinItsBounds) {
    load("codex-thread.json");
    const auto composer = element("composer");
    // The boundary stops the walk, unless the container is found first.
    EXPECT_FALSE(Resolver::resolve(composer, element("composerArea"), reader));
    EXPECT_TRUE(Resolver::resolve(composer, element("thread"), reader));
    // Two children, neither of them the composer's branch; or three children.
    EXPECT_FALSE(Resolver::scope(element("thread"), element("submit"), reader));
    add("thread", simulatedElement("spacer", {{"AXRole", "AXGroup"}}));
    EXPECT_FALSE(Resolver::scope(element("thread"), element("composerArea"), reader));

    // The container as the 40th parent is found, as the 41st it is not.
    for (const int wrappers : {38, 39}) {
        SCOPED_TRACE(wrappers);
        fresh("codex-thread.json");
        const auto deep = addComposer(addChain("composerArea", wrappers), "deep");
        const auto scope = Resolver::resolve(element(deep), element("main"), reader);
        EXPECT_EQ(scope.has_value(), wrappers == 38);
    }
}

// MARK: Draft normalizer and placeholder decoration

TEST(CodexDraftNormalizerTest, EmptiesADraftOnlyWhenCaretTextAndDecorationAgree) {
    const CodexTextRange start{0, 0};
    struct Case {
        const char* name;
        std::string raw;
        CodexTextRange selection;
        std::string placeholder;
        bool decorated;
        std::string draft;
    };
    const std::string followUp = "  ASK for Follow\u2011Up changes ";
    const std::vector<Case> cases{
        {"a placeholder line, its case, spaces and dash aside", followUp, start, "", true, ""},
        {"the same with an en dash", "Ask for follow\u2013up changes", start, "", true, ""},
        {"the same with a hyphen", "ask for follow-up changes", start, "", true, ""},
        {"the caret at its end: typed", followUp, {30, 0}, "", true, followUp},
        {"no decoration", followUp, start, "", false, followUp},
        {"a lone paragraph separator", "\u2029", start, "", true, ""},
        {"a lone line feed undecorated", "\n", start, "", false, "\n"},
        {"the field's own placeholder", "  Describe a task \n", start, "Describe a task", true, ""},
        {"the comment placeholder", "Add an optional comment\u2026", start, "", true, ""},
        {"the comment placeholder without its ellipsis", "Add an optional comment", start, "", true,
         "Add an optional comment"},
        {"only spaces", "   ", start, "", true, "   "},
        {"a no-break space", "a\u00A0b", {1, 1}, "", false, "a b"},
        {"a no-break space at the start", "a\u00A0b", start, "", true, "a b"},
        {"empty", "", start, "Ask Codex", true, ""},
        {"a selection from the start", "Ask Codex", {0, 3}, "", true, "Ask Codex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Normalizer::normalize(c.raw, c.selection, c.placeholder, c.decorated), c.draft);
    }
    EXPECT_EQ(Normalizer::codexComposerPlaceholderNormalized(" Do \u2014  ANYTHING "), "do anything");
}

TEST_F(CodexComposeReadingTest, ProbesThePlaceholderDecoration) {
    const std::string_view comment = CodexNativeMacSurfaceAdapter::commentPlaceholderText;
    struct Case {
        const char* name;
        std::function<void(CodexComposeReadingTest&)> build;
        bool forComment;
        bool decorated;
    };
    const std::vector<Case> cases{
        {"one placeholder child", [](auto& t) { t.group("composer", "d", {"placeholder"}); }, false, true},
        {"its classes in any case, among others",
         [](auto& t) { t.group("composer", "d", {"text-muted Placeholder"}); }, false, true},
        {"two children",
         [](auto& t) {
             t.group("composer", "d", {"placeholder"});
             t.group("composer", "e", {"other"});
         },
         false, false},
        {"a child without the class", [](auto& t) { t.group("composer", "d", {"hint"}); }, false, false},
        {"unreadable classes",
         [](auto& t) {
             t.group("composer", "d", {"placeholder"});
             t.failReads("d", "AXDOMClassList");
         },
         false, false},
        {"the comment text two wrappers below",
         [&](auto& t) { t.staticText(t.addChain(t.group("composer", "d", {"placeholder"}), 2), "s", std::string(comment)); },
         true, true},
        {"the comment text three wrappers below",
         [&](auto& t) { t.staticText(t.addChain(t.group("composer", "d", {"placeholder"}), 3), "s", std::string(comment)); },
         true, false},
        {"a comment decoration with another class",
         [&](auto& t) { t.staticText(t.group("composer", "d", {"placeholder", "muted"}), "s", std::string(comment)); },
         true, false},
        {"a comment decoration showing other text",
         [](auto& t) { t.staticText(t.group("composer", "d", {"placeholder"}), "s", "Add a comment"); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh("codex-task-composer.json");
        c.build(*this);
        const auto expected = c.forComment ? std::optional<std::string_view>(comment) : std::nullopt;
        EXPECT_EQ(CodexNativeMacSurfaceAdapter::hasEmptyPlaceholderDecoration(element("composer"), reader, expected),
                  c.decorated);
    }

    // Through a read: the decorated placeholder is an empty draft; typed, it is the draft.
    fresh("codex-task-composer.json");
    group("composer", "d", {"placeholder"});
    setText("composer", "Ask for follow-up changes", ax::Range{0, 0});
    const auto shown = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->product.compose.draft, "");
    setText("composer", "Ask for follow-up changes");
    const auto typed = adapter.surfaceContracts(root(), 2);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->product.compose.draft, "Ask for follow-up changes");
    EXPECT_EQ(typed->product.surfaceID, shown->product.surfaceID);
}

// MARK: Placement

// Answers the placement reads from a script and records the attributed-string ranges asked for.
class ScriptedPlacementReader final : public AXReading<AXUIElement> {
public:
    std::optional<ax::Rect> marker;
    std::optional<ax::Rect> rangeBounds;
    mutable std::vector<ax::Range> attributedRanges;

    using AXReading<AXUIElement>::children;
    std::optional<std::vector<AXUIElement>> children(const AXUIElement&, float) const override { return std::nullopt; }
    std::optional<AXUIElement> elementAttribute(std::string_view, const AXUIElement&, float) const override {
        return std::nullopt;
    }
    std::optional<std::string> stringAttribute(std::string_view, const AXUIElement&, float) const override {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view, const AXUIElement&,
                                                                float) const override {
        return std::nullopt;
    }
    std::optional<bool> boolAttribute(std::string_view, const AXUIElement&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::Rect> frame(const AXUIElement&, float) const override { return std::nullopt; }
    std::optional<ax::Range> textRangeAttribute(std::string_view, const AXUIElement&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const AXUIElement&, float) const override { return marker; }
    std::optional<ax::Rect> boundsForTextRange(ax::Range, const AXUIElement&, float) const override {
        return rangeBounds;
    }
    std::optional<ax::AttributedString> attributedString(ax::Range range, const AXUIElement&, float) const override {
        attributedRanges.push_back(range);
        ax::Dictionary font{{"AXFontName", ax::Value::string("Helvetica")}, {"AXFontSize", ax::Value::integer(14)}};
        return ax::AttributedString{{{"x", ax::Dictionary{{"AXFont", ax::Value::dictionary(std::move(font))}}}}};
    }
    std::optional<ax::Dictionary> fontDictionary(const AXUIElement&, float) const override { return std::nullopt; }
};

TEST_F(CodexComposeReadingTest, PlacesTheCaretFromTheFirstSourceThatProvesIt) {
    load("codex-task-composer.json");
    const SuggestionRect frame{100, 100, 400, 40};
    const Finder::FocusedEditableCandidate candidate{.element = element("composer"), .frame = frame};
    const auto rect = [](double x, double y, double width, double height) { return ax::Rect{{x, y}, {width, height}}; };
    const auto width = [](std::string_view text) {
        return AgentChatPlacementRules::resolvedFont(SurfaceAdapterTextStyle{.fontName = "Helvetica", .fontSize = 14}, 20)
            ->width(text);
    };
    const std::string shortDraft = "Add a test";
    const std::string longDraft = "Add a test of the measuring of a long line that runs on past the edge of the field";
    const CodexTextRange longDraftEnd{static_cast<int64_t>(longDraft.size()), 0};
    struct Case {
        const char* name;
        std::optional<ax::Rect> marker;
        std::optional<ax::Rect> range;
        std::string draft;
        CodexTextRange selection;
        std::optional<double> caretX;  // none: no placement
    };
    const std::vector<Case> cases{
        {"a selection", rect(180, 110, 0, 20), rect(180, 110, 0, 20), shortDraft, {5, 1}, std::nullopt},
        {"a caret-shaped marker", rect(180, 110, 1, 20), std::nullopt, shortDraft, {10, 0}, 180},
        {"a marker wider than tall: the range", rect(180, 110, 30, 20), rect(240, 110, 0, 20), shortDraft, {10, 0}, 240},
        {"a marker with no room to its right: the range", rect(500, 110, 0, 20), rect(300, 110, 0, 20), shortDraft, {10, 0}, 300},
        {"a marker with no room and no range", rect(500, 110, 0, 20), std::nullopt, shortDraft, {10, 0}, std::nullopt},
        {"a line range: the text before the caret measured", std::nullopt, rect(100, 110, 300, 20), shortDraft, {5, 0}, 100 + width("Add a")},
        {"a measured caret clamped to the frame's edge", std::nullopt, rect(120, 110, 300, 20), longDraft, longDraftEnd,
         std::nullopt},
        {"a caret of height 0", rect(180, 110, 0, 0), rect(180, 110, 0, 0), shortDraft, {10, 0}, std::nullopt},
        {"nothing to place", std::nullopt, std::nullopt, shortDraft, {10, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlacementReader scripted;
        scripted.marker = c.marker;
        scripted.rangeBounds = c.range;
        const auto placement = CodexPlacementExtractor::extract(candidate, c.draft, c.selection, scripted);
        ASSERT_EQ(placement.has_value(), c.caretX.has_value());
        if (!placement) continue;
        EXPECT_DOUBLE_EQ(placement->caretRect.x, *c.caretX);
        EXPECT_EQ(placement->caretRect.width, 0);
        EXPECT_EQ(placement->caretRect.y, 110);
        EXPECT_EQ(placement->lineHeight, 20);
        EXPECT_DOUBLE_EQ(placement->remainingInlineWidth, 500 - *c.caretX);
        EXPECT_EQ(placement->composeFrame, frame);
        EXPECT_EQ(placement->fontName, "Helvetica");
        EXPECT_EQ(placement->fontSize, 14);
    }

    // The style comes from the character before the caret, the first one at the start.
    ScriptedPlacementReader scripted;
    EXPECT_TRUE(CodexPlacementExtractor::textStyle(element("composer"), CodexTextRange{0, 0}, scripted));
    EXPECT_TRUE(CodexPlacementExtractor::textStyle(element("composer"), CodexTextRange{5, 0}, scripted));
    EXPECT_TRUE(CodexPlacementExtractor::textStyle(element("composer"), CodexTextRange{5, 2}, scripted));
    EXPECT_EQ(scripted.attributedRanges, (std::vector<ax::Range>{{0, 1}, {4, 1}, {5, 1}}));
}

}  // namespace
}  // namespace corvaline::testing
