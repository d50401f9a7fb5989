#include "Tests/SurfaceAdapters/AgentChatOutputTestSupport.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/ChatGPT/Browser/Extraction/ChatGPTBrowserSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Browser/Output/ChatGPTBrowserOutputExecutor.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ::testing::MatchesRegex;

class ChatGPTBrowserOutputTest : public testing::AgentChatOutputTest {
protected:
    void SetUp() override { launch("ChatGPT/chrome-chatgpt-composer.json"); }

    std::shared_ptr<ChatGPTBrowserOutputExecutor> executorFor(const ChatGPTBrowserSurfaceAdapter& adapter) {
        return ChatGPTBrowserOutputExecutor::make(
            adapter, std::make_shared<NativeKeyboardTextInjector>(),
            [this] { return liveRoot(); }, [this] { return pageURL; });
    }
    std::optional<SuggestionSurfaceState> state(const ChatGPTBrowserSurfaceAdapter& adapter,
                                                std::optional<std::string> url, uint64_t revision = 7) const {
        return adapter.suggestionSurfaceState(root(), url, revision);
    }

    ChatGPTBrowserSurfaceAdapter chrome{ChatGPTBrowserKind::chrome};
    ChatGPTBrowserSurfaceAdapter safari{ChatGPTBrowserKind::safari};
    std::optional<std::string> pageURL = "https://chatgpt.com/c/picnic";
    LiveAXReader reader;
};

TEST_F(ChatGPTBrowserOutputTest, NamesTheSurfaceByBrowserPageAndComposer) {
    const auto contracts = chrome.surfaceContracts(root(), pageURL, 7);
    ASSERT_TRUE(contracts);
    const auto native = chrome.nativeSurfaceAdapter().suggestionSurfaceState(root(), 7, reader);
    ASSERT_TRUE(native);
    const auto expected = "chatgpt.chrome:" + SurfaceIdentityHash::stableHash("chrome\x1fhttps://chatgpt.com/c/picnic\x1f" +
                                                                              native->surfaceID);
    EXPECT_THAT(expected, MatchesRegex("chatgpt\\.chrome:[0-9a-f]{1,16}"));
    EXPECT_EQ(contracts->product.surfaceID, expected);
    EXPECT_EQ(contracts->suggestionSurface.surfaceID, expected);
    EXPECT_EQ(contracts->product.compose.draft, "What should I");
    EXPECT_EQ(state(chrome, pageURL)->surfaceID, expected);
    const auto target = chrome.injectionTarget(root(), pageURL, 7);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->surface.surfaceID, expected);
    EXPECT_EQ(target->element, element("composer"));
    const auto snapshot = chrome.surfaceValidationSnapshot(root(), "chatgpt.com/c/picnic", 7, reader);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->suggestionSurface.surfaceID, expected);
    EXPECT_EQ(snapshot->pageURL, "https://chatgpt.com/c/picnic");
    EXPECT_EQ(snapshot->browserKind, ChatGPTBrowserKind::chrome);

    // The same page however it is written; another page or browser is another surface.
    for (const char* written : {"chatgpt.com/c/picnic", "  https://chatgpt.com/c/picnic \n"}) {
        SCOPED_TRACE(written);
        EXPECT_EQ(state(chrome, std::string(written))->surfaceID, expected);
    }
    EXPECT_NE(state(chrome, std::string("https://chatgpt.com/c/lunch"))->surfaceID, expected);
    EXPECT_THAT(state(safari, pageURL)->surfaceID, MatchesRegex("chatgpt\\.safari:[0-9a-f]{1,16}"));
    EXPECT_NE(state(safari, pageURL)->surfaceID, expected);
}

TEST_F(ChatGPTBrowserOutputTest, GivesNothingOffAChatGPTPage) {
    const std::vector<std::optional<std::string>> pages = {
        std::nullopt, "https://mail.google.com/mail/u/0/#inbox", "https://docs.google.com/document/d/1/edit",
        "chatgpt com/c/picnic", ""};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.value_or("(none)"));
        EXPECT_FALSE(chrome.surfaceContracts(root(), page, 7));
        EXPECT_FALSE(chrome.suggestionSurfaceState(root(), page, 7));
        EXPECT_FALSE(chrome.injectionTarget(root(), page, 7));
        EXPECT_FALSE(chrome.surfaceContracts(root(), page, 7, reader));
        EXPECT_FALSE(chrome.suggestionSurfaceState(root(), page, 7, reader));
        EXPECT_FALSE(chrome.surfaceValidationSnapshot(root(), page, 7, reader));
    }
    EXPECT_FALSE(chrome.injectionTarget(std::nullopt, pageURL, 7));
}

TEST_F(ChatGPTBrowserOutputTest, ATabThatLeftChatGPTIsNeitherDrawnNorTyped) {
    const auto output = executorFor(chrome);
    const auto proof = *state(chrome, pageURL);
    const auto plan = planFor(proof, " eat");
    ASSERT_TRUE(render(*output, plan, proof).rendered());
    ASSERT_EQ(visiblePanels(), 1u);

    for (const std::optional<std::string>& page : {std::optional<std::string>("https://mail.google.com/mail/u/0/"),
                                                   std::optional<std::string>()}) {
        SCOPED_TRACE(page.value_or("(no route)"));
        pageURL = page;
        EXPECT_EQ(render(*output, plan, proof).rejectionReason,
                  SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing));
        EXPECT_EQ(visiblePanels(), 0u);
        EXPECT_EQ(inject(*output, proof, proof, " eat", toApp()).reason(), "injectionTargetMissing");
    }
    EXPECT_EQ(postings(), 0u);
    EXPECT_EQ(fieldText(), "What should I");

    // A proof read in the other browser names another surface and does not match.
    pageURL = "https://chatgpt.com/c/picnic";
    const auto elsewhere = *state(safari, pageURL);
    EXPECT_EQ(render(*output, planFor(elsewhere, " eat"), elsewhere).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::wrongSurface));
}

TEST_F(ChatGPTBrowserOutputTest, NeitherDrawingNorTypingReadsTheTranscript) {
    const auto output = executorFor(chrome);
    const auto proof = *state(chrome, pageURL);
    host->clearRequests();
    ASSERT_TRUE(chrome.surfaceContracts(root(), pageURL, 7));
    ASSERT_GT(host->requestCount("thread", "AXChildren"), 0u);

    host->clearRequests();
    ASSERT_TRUE(render(*output, planFor(proof, " eat"), proof).rendered());
    EXPECT_TRUE(inject(*output, proof, proof, " eat", toApp()).succeeded());
    EXPECT_EQ(host->requestCount("thread", "AXChildren"), 0u);
    EXPECT_EQ(host->requestCount("agentTurn", "AXChildren"), 0u);
    EXPECT_EQ(fieldText(), "What should I eat");
}

TEST_F(ChatGPTBrowserOutputTest, TypesIntoTheLeasedComposerWithoutSearching) {
    const auto output = executorFor(chrome);
    // Nothing names the focused element, so finding the composer afresh means searching the window.
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement", ax::Answer::failing(ax::noValue));
    const auto proof = *state(chrome, pageURL);
    host->clearRequests();
    ASSERT_TRUE(chrome.injectionTarget(root(), pageURL, 7));
    ASSERT_GT(host->requestCount("window", "AXChildren"), 0u);

    host->clearRequests();
    EXPECT_TRUE(inject(*output, proof, proof, " eat", toApp()).succeeded());
    EXPECT_EQ(host->requestCount("window", "AXChildren"), 0u);
    EXPECT_EQ(fieldText(), "What should I eat");
}

TEST_F(ChatGPTBrowserOutputTest, EachBrowserDrawsInItsOwnScope) {
    struct Case {
        ChatGPTBrowserKind kind;
        const char* subsystem;
        const char* appBundleId;
    };
    for (const auto& c : {Case{ChatGPTBrowserKind::chrome, "surface.chatgpt.chrome", "com.google.Chrome"},
                          Case{ChatGPTBrowserKind::safari, "surface.chatgpt.safari", "com.apple.Safari"}}) {
        const auto output = executorFor(ChatGPTBrowserSurfaceAdapter(c.kind));
        const auto& overlay = static_cast<const ChatGPTGhostTextOverlay&>(*output->overlay());
        EXPECT_EQ(overlay.renderer()->configuration(),
                  (AppKitGhostTextOverlayRenderer::Configuration{
                      .diagnosticScope = {.eventName = "chatgpt.surface.render.placement",
                                          .subsystem = c.subsystem,
                                          .appBundleId = c.appBundleId},
                      .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
                      .verticalAlignment = AppKitGhostTextVerticalAlignment::bottomIntegral}));
    }
}

}  // namespace
}  // namespace corvaline
