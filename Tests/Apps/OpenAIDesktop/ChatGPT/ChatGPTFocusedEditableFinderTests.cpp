#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTFocusedEditableFinder.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTSurfaceIdentity.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include "Tests/Apps/OpenAIDesktop/ChatGPT/ChatGPTTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Finder = ChatGPTFocusedEditableFinder;

class ChatGPTFocusedEditableFinderTest : public testing::ChatGPTTreeTest {
protected:
    void SetUp() override { loadFixture("ChatGPT/chrome-chatgpt-composer.json"); }
    std::optional<FocusedEditableCandidate> find() { return Finder::find(root(), reader); }
    bool findsComposer() {
        const auto found = find();
        return found && found->element == element("composer");
    }
    int added = 0;

    // The composer no longer reports focus itself.
    void unfocusComposer() {
        host->modifyElement(processIdentifier, "composer",
                            [](ax::SimulatedElement& composer) { ax::SimulatedTextField::of(composer)->setFocused(false); });
    }
};

TEST_F(ChatGPTFocusedEditableFinderTest, FollowsTheFocusAndDescribesTheComposer) {
    EXPECT_EQ(Finder::find(std::nullopt, reader), std::nullopt);
    // Named by the application as focused, the composer needs no "AXFocused" of its own.
    unfocusComposer();
    const auto found = find();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->element, element("composer"));
    EXPECT_EQ(found->transcriptRoot, element("window"));
    EXPECT_EQ(found->role, "AXTextArea");
    EXPECT_EQ(found->domIdentifier, "prompt-textarea");
    EXPECT_EQ(found->placeholder, "Ask anything");
    EXPECT_EQ(found->frame, (SuggestionRect{200, 600, 640, 44}));

    setString("composer", "AXPlaceholder", "Older placeholder");
    EXPECT_EQ(find()->placeholder, "Ask anything");
    remove("composer", "AXPlaceholderValue");
    EXPECT_EQ(find()->placeholder, "Older placeholder");
}

TEST_F(ChatGPTFocusedEditableFinderTest, RefusesComposersThatAreNotUsable) {
    struct Case {
        const char* name;
        std::function<void(ChatGPTFocusedEditableFinderTest&)> change;
        bool found;
    };
    const std::vector<Case> cases = {
        {"disabled", [](auto& t) { t.setBool("composer", "AXEnabled", false); }, false},
        {"enabled unreadable", [](auto& t) { t.failReads("composer", "AXEnabled"); }, true},
        {"not editable", [](auto& t) { t.setBool("composer", "AXEditable", false); }, false},
        {"without the composer identity",
         [](auto& t) {
             t.remove("composer", "AXDOMIdentifier");
             t.setClasses("composer", {"editor"});
         },
         false},
        {"ProseMirror class only", [](auto& t) { t.remove("composer", "AXDOMIdentifier"); }, true},
        {"outside a form", [](auto& t) { t.setString("form", "AXSubrole", "AXLandmarkRegion"); }, false},
        {"the form eleven ancestors up",
         [](auto& t) {
             // Ten wrappers between the form and the composer's parent chain.
             const auto innermost = t.addChain("form", 10);
             t.setElement("composer", "AXParent", innermost);
         },
         false},
        {"the form ten ancestors up",
         [](auto& t) {
             const auto innermost = t.addChain("form", 9);
             t.setElement("composer", "AXParent", innermost);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change(*this);
        EXPECT_EQ(findsComposer(), c.found);
    }
}

TEST_F(ChatGPTFocusedEditableFinderTest, AcceptsAnUnfocusedComposerOnlyWhereTheFocusMayStandInForIt) {
    unfocusComposer();
    // Focus on a button of the page: the unfocused composer is not taken.
    setElement("application", "AXFocusedUIElement", "send");
    EXPECT_FALSE(findsComposer());
    // Focus on the page's web area with nothing focused below it: the web area stands in.
    setElement("application", "AXFocusedUIElement", "webArea");
    EXPECT_TRUE(findsComposer());
    // Nothing focused at all, in a window holding a web area.
    remove("application", "AXFocusedUIElement");
    EXPECT_TRUE(findsComposer());
    // The address field reports focus: it forbids the stand-in.
    setBool("address", "AXFocused", true);
    EXPECT_FALSE(findsComposer());
}

TEST_F(ChatGPTFocusedEditableFinderTest, SearchesTheLastChildrenOfTheWindowFirst) {
    remove("application", "AXFocusedUIElement");
    for (int index = 0; index < 199; ++index) {
        add("window", testing::simulatedElement("filler" + std::to_string(index), {{"AXRole", "AXGroup"}}));
    }
    // The window's children are now the toolbar, the web area and 199 fillers: the web area is
    // the 2nd of 201, outside the last 160, and still reached after them, before the rest.
    host->clearRequests();
    EXPECT_TRUE(findsComposer());
    EXPECT_EQ(requests("filler198", "AXRole"), 1u);
    EXPECT_EQ(requests("filler39", "AXRole"), 1u);
    EXPECT_EQ(requests("filler38", "AXRole"), 0u);
}

TEST_F(ChatGPTFocusedEditableFinderTest, SearchesOnlyTheFirstEightyChildrenOfTheApplication) {
    remove("application", "AXFocusedUIElement");
    remove("application", "AXFocusedWindow");
    // `fillers` children before the window, as the application lists them.
    const auto listWindowAfter = [&](int fillers) {
        ax::List children;
        for (int index = 0; index < fillers; ++index) {
            const auto id = "appFiller" + std::to_string(index);
            if (index >= added) {
                add("application", testing::simulatedElement(id, {{"AXRole", "AXGroup"}}));
                ++added;
            }
            children.push_back(ax::Value::element(element(id)));
        }
        children.push_back(ax::Value::element(element("window")));
        host->setAttribute(processIdentifier, "application", "AXChildren", ax::Answer::of(ax::Value::list(children)));
    };
    // Nothing is focused, so the first composer in the tree is taken (here the edit composer of
    // the first turn, which comes before the prompt).
    listWindowAfter(79);
    const auto found = find();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->element, element("editComposer"));
    listWindowAfter(80);
    EXPECT_EQ(find(), std::nullopt);
}

TEST_F(ChatGPTFocusedEditableFinderTest, RenewsARetainedComposerOnlyOnTheFocusPath) {
    const auto composer = element("composer");
    const auto found =
        Finder::retainedCandidateViaFocusPath(element("composer"), composer, reader, 0, true, false, std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->element, composer);
    EXPECT_EQ(Finder::retainedCandidateViaFocusPath(element("send"), composer, reader, 0, true, false, std::nullopt),
              std::nullopt);
}

TEST(ChatGPTBrowserURLTest, RecognisesTheChatGPTPages) {
    struct Case {
        const char* url;
        bool recognised;
    };
    const Case cases[] = {
        {"https://chatgpt.com/c/123", true},
        {"  https://ChatGPT.com/  \n", true},
        {"chatgpt.com/c/123?model=x", true},
        {"http://chat.openai.com", true},
        {"https://user@chatgpt.com:443/", true},
        {"https://www.chatgpt.com/", false},
        {"https://chatgpt.com.example.org/", false},
        {"https://example.org/chatgpt.com", false},
        {"chatgpt", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ChatGPTBrowserURLExtractor::isChatGPTURL(c.url), c.recognised);
    }
}

TEST(ChatGPTSurfaceIdentityTest, HashesTheIdentifyingFieldsWithoutPadding) {
    // Eight unit separators between nine empty fields.
    EXPECT_EQ(ChatGPTSurfaceIdentity::surfaceID("", "", "", "", "", "", "", "", {}, ""),
              "chatgpt:" + SurfaceIdentityHash::stableHash(std::string(8, '\x1F')));
    EXPECT_EQ(SurfaceIdentityHash::stableHash(""), "cbf29ce484222325");
    const auto id = [](std::vector<std::string> classes, std::string_view discriminator = "") {
        return ChatGPTSurfaceIdentity::surfaceID("AXTextArea", "", "", "", "Ask", "", "", "Chat", classes, discriminator);
    };
    EXPECT_EQ(id({"b", "ProseMirror-focused", "a"}), id({"a", "b"}));
    EXPECT_NE(id({"a", "b"}), id({"a", "b"}, "AXLandmarkMain|1|2"));
    // Canonically equivalent class names sort alike.
    EXPECT_EQ(id({"\u00E9", "e"}), id({"e", "\u00E9"}));
}

}  // namespace
}  // namespace corvaline
