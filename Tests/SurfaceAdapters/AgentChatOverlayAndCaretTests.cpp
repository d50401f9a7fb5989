#include "Tests/SurfaceAdapters/AgentChatOutputTestSupport.h"

#include "Apps/Claude/Output/ClaudeGhostTextOverlay.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/Codex/Output/CodexGhostTextOverlay.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Configuration = AppKitGhostTextOverlayRenderer::Configuration;

Configuration expected(const char* eventName, const char* subsystem, const char* appBundleId,
                       AppKitGhostTextVerticalAlignment alignment) {
    return Configuration{.diagnosticScope = {.eventName = eventName, .subsystem = subsystem, .appBundleId = appBundleId},
                         .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
                         .verticalAlignment = alignment};
}

SuggestionPlacement placementAt(double caretX, double remainingInlineWidth = 300) {
    return SuggestionPlacement{.composeFrame = {200, 600, 640, 44},
                               .caretRect = {caretX, 612, 0, 20},
                               .remainingInlineWidth = remainingInlineWidth,
                               .lineHeight = 20,
                               .fontName = "Helvetica",
                               .fontSize = 16};
}

class AgentChatOverlayTest : public testing::SurfaceAdapterTest {};

TEST_F(AgentChatOverlayTest, EachProductFixesItsRendererConfiguration) {
    const ChatGPTGhostTextOverlay chatGPT(ChatGPTNativeMacOutputExecutor::diagnosticScope("com.openai.codex"));
    EXPECT_EQ(chatGPT.renderer()->configuration(),
              expected("chatgpt.surface.render.placement", "surface.chatgpt.unifiedDesktop", "com.openai.codex",
                       AppKitGhostTextVerticalAlignment::bottomIntegral));
    EXPECT_EQ(ClaudeGhostTextOverlay().renderer()->configuration(),
              expected("claude.surface.render.placement", "surface.claude.nativeMac",
                       "com.anthropic.claudefordesktop", AppKitGhostTextVerticalAlignment::centeredIntegral));
    EXPECT_EQ(CodexGhostTextOverlay().renderer()->configuration(),
              expected("codex.surface.render.placement", "surface.codex.nativeMac", "com.openai.codex",
                       AppKitGhostTextVerticalAlignment::centeredIntegral));
}

TEST_F(AgentChatOverlayTest, AHidePreparedForOnePanelLeavesALaterOneShown) {
    const auto overlay = std::make_shared<ClaudeGhostTextOverlay>();
    // Nothing shown: hiding does nothing.
    overlay->prepareHide()();
    overlay->hide();

    ASSERT_TRUE(overlay->show(" eat", placementAt(304)));
    const auto hideFirst = overlay->prepareHide();
    ASSERT_TRUE(overlay->show(" eat now", placementAt(340)));
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    const auto second = desktop.visiblePanels()[0];
    EXPECT_EQ(second.frame.origin.x, 340);

    hideFirst();
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    EXPECT_EQ(desktop.visiblePanels()[0].frame, second.frame);
    overlay->hide();
    EXPECT_TRUE(desktop.visiblePanels().empty());
}

TEST_F(AgentChatOverlayTest, ShowsNothingWhereTheRendererDeclines) {
    const auto overlay = std::make_shared<CodexGhostTextOverlay>();
    EXPECT_FALSE(overlay->prepareShow("", placementAt(304)));
    EXPECT_FALSE(overlay->show("", placementAt(304)));
    EXPECT_FALSE(overlay->show(" a much longer continuation", placementAt(304, 10)));
    EXPECT_TRUE(desktop.visiblePanels().empty());
}

class DraftEndCaretTest : public testing::AgentChatOutputTest {};

TEST_F(DraftEndCaretTest, PutsTheCaretAfterTheDraftsUTF16Units) {
    launch("ChatGPT/chrome-chatgpt-composer.json");
    const ChatGPTNativeMacCaretPositioner positioner;
    struct Case {
        const char* draft;
        int64_t location;
    };
    // U+1F44B lies outside the Basic Multilingual Plane: two units.
    for (const auto& c : {Case{"What should I", 13}, Case{"", 0}, Case{"Hi \xF0\x9F\x91\x8B", 5}}) {
        SCOPED_TRACE(c.draft);
        ASSERT_EQ(ax::setAttributeValue(element("composer"), "AXSelectedTextRange", ax::Value::range({2, 3})),
                  ax::success);
        EXPECT_TRUE(positioner.moveCaretToDraftEnd(element("composer"), c.draft));
        EXPECT_EQ(desktop.focusedField(processIdentifier)->selection, (ax::Range{c.location, 0}));
    }
}

TEST_F(DraftEndCaretTest, AComposerThatRefusesTheCaretAnswersFalse) {
    launch("ChatGPT/chrome-chatgpt-composer.json", true);
    EXPECT_FALSE(ChatGPTNativeMacCaretPositioner().moveCaretToDraftEnd(element("composer"), "What"));
    EXPECT_EQ(desktop.focusedField(processIdentifier)->selection, (ax::Range{13, 0}));
}

}  // namespace
}  // namespace corvaline
