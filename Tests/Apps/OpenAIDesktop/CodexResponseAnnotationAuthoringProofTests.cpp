#include "Tests/Apps/OpenAIDesktop/OpenAIDesktopTestSupport.h"

#include "Apps/OpenAIDesktop/Extraction/CodexResponseAnnotationAuthoringProof.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::simulatedElement;

class CodexCommentProofTest : public testing::OpenAIDesktopTreeTest {
public:
    void titleAttachment(const std::string& count) {
        setString("attachment", "AXTitle", count + " Remove annotations attachment");
        setString("attachmentText", "AXValue", count);
    }
    // The overlay stands alone: its neighbours are no markers any more.
    void dropMarkers() {
        setString("marker1", "AXRole", "AXGroup");
        setString("marker3", "AXRole", "AXGroup");
    }
};

struct CommentCase {
    std::string name;
    std::function<void(CodexCommentProofTest&)> edit;
    std::optional<std::string> identity;  // absent: no proof
};

// The comment editor is a writing target exactly when every part of its structure
// is as expected; any other shape leaves the focused "Note" area unsupported.
TEST_F(CodexCommentProofTest, ProvesOnlyTheExactCommentStructure) {
    using T = CodexCommentProofTest;
    const std::vector<CommentCase> cases = {
        {"markers 1 and 3 with three annotations attached", [](T&) {}, "response-annotations-attachment:3"},
        {"a third class on the editor", [](T& t) { t.setClasses("editor", {"ProseMirror", "ProseMirror-focused", "x"}); },
         std::nullopt},
        {"one class twice", [](T& t) { t.setClasses("editor", {"ProseMirror", "ProseMirror"}); }, std::nullopt},
        {"a DOM identifier on the editor", [](T& t) { t.setString("editor", "AXDOMIdentifier", "prompt-textarea"); },
         std::nullopt},
        {"an editor that is not focused", [](T& t) { t.setBool("editor", "AXFocused", false); }, std::nullopt},
        {"an editor whose focus cannot be read", [](T& t) { t.failReads("editor", "AXFocused"); }, std::nullopt},
        {"a description with spaces around it", [](T& t) { t.setString("editor", "AXDescription", " Note\n"); },
         "response-annotations-attachment:3"},
        {"a third button in the form",
         [](T& t) { t.add("controls", simulatedElement("share", {{"AXRole", "AXButton"}, {"AXDescription", "Share"}})); },
         std::nullopt},
        {"only a comment button", [](T& t) { t.setString("dictate", "AXRole", "AXGroup"); },
         "response-annotations-attachment:3"},
        {"two dictation buttons", [](T& t) { t.setString("comment", "AXDescription", "Dictate"); }, std::nullopt},
        {"a button with a title", [](T& t) { t.setString("comment", "AXTitle", "Send"); }, std::nullopt},
        {"a second text area in the form",
         [](T& t) { t.add("controls", simulatedElement("other", {{"AXRole", "AXTextArea"}})); }, std::nullopt},
        {"markers 1 and 3 with two annotations attached", [](T& t) { t.titleAttachment("2 annotations"); },
         std::nullopt},
        {"a repeated marker", [](T& t) { t.setString("marker3", "AXDescription", "Response annotation 1"); },
         std::nullopt},
        {"a marker number with a leading zero",
         [](T& t) { t.setString("marker3", "AXDescription", "Response annotation 03"); }, std::nullopt},
        {"no markers beside the overlay", [](T& t) { t.dropMarkers(); }, "response-annotations-attachment:3"},
        {"no markers and no attachment within reach",
         [](T& t) {
             t.dropMarkers();
             t.setString("attachment", "AXTitle", "Attachments");
         },
         std::nullopt},
        {"one annotation, singular",
         [](T& t) {
             t.dropMarkers();
             t.titleAttachment("1 annotation");
         },
         "response-annotations-attachment:1"},
        {"one annotation, plural",
         [](T& t) {
             t.dropMarkers();
             t.titleAttachment("1 annotations");
         },
         std::nullopt},
        {"an attachment with a description",
         [](T& t) { t.setString("attachment", "AXDescription", "Annotations"); }, std::nullopt},
        {"two attachments",
         [](T& t) {
             t.add("attachments", simulatedElement("second", {{"AXRole", "AXPopUpButton"},
                                                              {"AXTitle", "3 annotations Remove annotations attachment"}}));
         },
         std::nullopt},
        {"the group text two levels down",
         [](T& t) {
             t.setString("attachmentText", "AXRole", "AXGroup");
             t.add("attachmentText", simulatedElement("nested", {{"AXRole", "AXStaticText"}, {"AXValue", "3 annotations"}}));
         },
         "response-annotations-attachment:3"},
        {"the group text three levels down",
         [](T& t) {
             t.setString("attachmentText", "AXRole", "AXGroup");
             const auto wrapper = t.add("attachmentText", simulatedElement("wrapper", {{"AXRole", "AXGroup"}}));
             t.add(wrapper, simulatedElement("nested", {{"AXRole", "AXStaticText"}, {"AXValue", "3 annotations"}}));
         },
         std::nullopt},
        {"a remove button without its icon", [](T& t) { t.setString("removeIcon", "AXRole", "AXGroup"); },
         std::nullopt},
        {"a task composer that routes to ChatGPT",
         [](T& t) {
             t.setClasses("thread", {"flex"});
             t.setString("composerArea", "AXSubrole", "AXLandmarkForm");
         },
         std::nullopt},
        {"a second main landmark in the web area",
         [](T& t) { t.add("webArea", simulatedElement("otherMain", {{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkMain"}})); },
         std::nullopt},
    };
    for (const auto& commentCase : cases) {
        SCOPED_TRACE(commentCase.name);
        host = ax::SimulatedAccessibilityHost::make();
        ax::SimulatedAccessibilityHost::install(host);
        load("codex-comment-editor.json");
        commentCase.edit(*this);

        const auto resolution = resolve();
        EXPECT_EQ(resolution.responseAnnotationIdentity, commentCase.identity);
        if (commentCase.identity) {
            EXPECT_EQ(resolution.route, OpenAIDesktopSurfaceRoute::codex);
            EXPECT_EQ(name(resolution.routeAcquisitionDisposition), "available");
            EXPECT_EQ(resolution.writingTarget, OpenAIDesktopWritingTarget::responseAnnotationComment);
            EXPECT_EQ(resolution.routeProofVariant, OpenAIDesktopRouteProofVariant::codexResponseAnnotationLandmarkMain);
            EXPECT_TRUE(is(resolution.focusedEditable, "editor"));
            EXPECT_TRUE(is(resolution.codexTranscriptBoundary, "main"));
            EXPECT_TRUE(is(resolution.chatTranscriptBoundary, ""));
        } else {
            EXPECT_EQ(resolution.route, OpenAIDesktopSurfaceRoute::unsupported);
            EXPECT_EQ(resolution.focusedEditable, std::nullopt);
        }
        EXPECT_EQ(OpenAIDesktopSurfaceRouter::routeForFocusedEditable(element("editor"), reader),
                  commentCase.identity ? OpenAIDesktopSurfaceRoute::codex : OpenAIDesktopSurfaceRoute::unsupported);
    }
}

TEST_F(CodexCommentProofTest, AnEditorMetWhileProvingAnotherIsNoWritingTarget) {
    // Without the thread container the walk for the task composer also reaches the
    // comment editor, whose own proof would walk again without end.
    load("codex-comment-editor.json");
    setClasses("thread", {"flex"});
    EXPECT_EQ(resolve().route, OpenAIDesktopSurfaceRoute::unsupported);
    EXPECT_TRUE(is(OpenAIDesktopSurfaceRouter::uniqueComposer(element("main"), reader), "composer"));
}

TEST(CodexResponseAnnotationMarker, ReadsOnlyTheExactMarkerText) {
    using Proof = openai_desktop::CodexResponseAnnotationAuthoringProof;
    struct Marker {
        std::string role, title, description;
        std::optional<int64_t> index;
    };
    const std::vector<Marker> markers = {
        {"AXButton", "", "Response annotation 1", 1},
        {"AXButton", " ", "  Response annotation 12\n", 12},
        {"AXButton", "", "Response annotation 0", std::nullopt},
        {"AXButton", "", "Response annotation 01", std::nullopt},
        {"AXButton", "", "Response annotation +1", std::nullopt},
        {"AXButton", "", "Response annotation -1", std::nullopt},
        {"AXButton", "", "Response  annotation 2", std::nullopt},
        {"AXButton", "", "response annotation 2", std::nullopt},
        {"AXButton", "", "Response annotation 99999999999999999999", std::nullopt},
        {"AXButton", "Open", "Response annotation 2", std::nullopt},
        {"AXLink", "", "Response annotation 2", std::nullopt},
        {"AXButton", "", "", std::nullopt},
    };
    for (const auto& marker : markers) {
        SCOPED_TRACE(marker.description);
        EXPECT_EQ(Proof::markerIndex(marker.role, marker.title, marker.description), marker.index);
    }
}

}  // namespace
}  // namespace corvaline
