// A comment on part of a Codex reply: the person selects words of the reply, presses the "Add to
// chat" button the app shows for the selection, and writes in the comment editor that opens; the
// suggestion there is written with the selected words as its context.

#include "Tests/Acceptance/AcceptanceDesk.h"

#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvaline::acceptance {
namespace CORVALINE_FILE_LOCAL {

using eventservices::EventLocation;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;

class CodexCommentTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.addModelScript("codex-comment.json");
        desk.loadWorld("codex-comment.json");
        process = desk.process("Codex");
        ASSERT_TRUE(desk.start()) << "input never ran";
    }
    ~CodexCommentTest() override { eventservices::SimulatedEventHost::shared().reset(); }

    bool mouse(EventType type, double x, double y) {
        return SimulatedHIDSource::mouse(type, EventLocation{.x = x, .y = y}) && desk.settle();
    }

    // Drags across "the time stamp" of the reply; the app selects it as the pointer moves. The press
    // lands while the thread's task composer has the focus, so it is the Codex adapter's gesture.
    void selectExcerpt() {
        auto& host = eventservices::SimulatedEventHost::shared();
        host.setMouseButtonDown(eventservices::MouseButton::left, true);
        ASSERT_TRUE(mouse(EventType::leftMouseDown, 236, 210));
        desk.host()->setAttribute(process, "webArea", "AXSelectedTextMarkerRange",
                                  ax::Answer::of(ax::Value::textMarkerRange(ax::TextMarkerRange{ax::TextMarker{"r1"},
                                                                                                ax::TextMarker{"r2"}})));
        for (const double x : {260.0, 300.0, 348.0}) ASSERT_TRUE(mouse(EventType::leftMouseDragged, x, 210));
        host.setMouseButtonDown(eventservices::MouseButton::left, false);
        ASSERT_TRUE(mouse(EventType::leftMouseUp, 348, 210));
    }

    // Presses "Add to chat"; the app opens the comment popup and focuses its editor.
    void addToChat() {
        auto& host = eventservices::SimulatedEventHost::shared();
        host.setMouseButtonDown(eventservices::MouseButton::left, true);
        ASSERT_TRUE(mouse(EventType::leftMouseDown, 245, 314));
        host.setMouseButtonDown(eventservices::MouseButton::left, false);
        ASSERT_TRUE(mouse(EventType::leftMouseUp, 245, 314));
        desk.host()->setAttribute(process, "application", "AXCommentPopupShown", ax::Answer::of(ax::Value::boolean(true)));
        desk.desktop().focus(process, "editor");
        ASSERT_TRUE(desk.settle());
    }

    TestExecutor executor;
    AcceptanceDesk desk{executor};
    int32_t process = 0;
};

TEST_F(CodexCommentTest, TheCommentOnASelectedExcerptIsSuggestedWithTheExcerptAsItsContext) {
    selectExcerpt();
    addToChat();
    ASSERT_TRUE(desk.type(u"Use the content"));
    ASSERT_EQ(desk.focusedField(process)->text, "Use the content");
    EXPECT_TRUE(desk.graph().gate->isPublisherActive("codex.nativeMac"));
    EXPECT_EQ(desk.ghostText(), " hash instead");

    const auto requests = desk.backend()->requests();
    const auto asked = std::find_if(requests.begin(), requests.end(), [](const InferenceExecutionRequest& request) {
        return request.prompt.ends_with("Use the content");
    });
    ASSERT_NE(asked, requests.end()) << "the engine was not asked for the comment";
    EXPECT_NE(asked->prompt.find("the time stamp"), std::string::npos) << asked->prompt;

    ASSERT_TRUE(desk.press(48, 0, u"\t"));
    EXPECT_EQ(desk.focusedField(process)->text, "Use the content hash");
}

}  // namespace
}  // namespace corvaline::acceptance
