#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Apps/OpenAIDesktop/OpenAIDesktopTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvaline::testing {

// The reply the comment editor fixture's capture is taken from.
inline const std::string codexReply = "The key includes the time stamp.";

// A Codex window of the OpenAI desktop app in a host of its own, the capture store the test
// fills, and the adapter over it. Time is the executor's virtual time.
class CodexSurfaceTest : public OpenAIDesktopTreeTest {
public:
    // The fixture's field `id` made live, with its text and caret.
    void makeLive(std::string_view id, std::string text, std::optional<ax::Range> selection = std::nullopt,
                  ax::Rect frame = ax::Rect{{320, 640}, {560, 44}}) {
        ax::SimulatedTextFieldState state;
        state.text = std::move(text);
        state.selection = selection;
        state.frame = frame;
        state.inset = ax::Point{10, 12};
        state.font = ax::SimulatedTextFieldFont{.name = "Helvetica", .size = 14};
        state.lineHeight = 20;
        state.advance = 8;
        state.focused = true;
        host->modifyElement(processIdentifier, id, [&](ax::SimulatedElement& element) {
            element.attributes.erase("AXValue");
            for (const auto& attribute : ax::SimulatedTextField::settableAttributes()) element.settable.insert(attribute);
            element.behaviour = std::make_shared<ax::SimulatedTextField>(state);
        });
    }
    void setText(std::string_view id, std::string text, std::optional<ax::Range> selection = std::nullopt) {
        host->modifyElement(processIdentifier, id, [&](ax::SimulatedElement& element) {
            ax::SimulatedTextField::of(element)->setText(std::move(text), selection);
        });
    }

    // A task composer with "Add a test" in a thread of two exchanges.
    void loadTaskComposer() { load("codex-task-composer.json"); }
    // The new-task page's composer, live.
    void loadNewTask(std::string text = "Add a test") {
        load("codex-new-task.json");
        makeLive("composer", std::move(text));
    }
    // A comment editor in a reply, live, with "Use the hash".
    void loadCommentEditor(std::string text = "Use the hash") {
        load("codex-comment-editor.json");
        makeLive("editor", std::move(text));
    }

    size_t requests(std::string_view id, std::string_view attribute) const {
        return host->requestCount(id, attribute);
    }

    std::string annotationIdentity() const { return resolve().responseAnnotationIdentity.value_or(""); }

    // A capture of `excerpt` in the fixture's reply, sealed, and bound to the editor when asked.
    void capture(bool bindToEditor, std::string excerpt = "time stamp", CodexUTF16Range range = {21, 31}) {
        const auto window = element("window");
        const auto selection = store->beginSelectionGesture(processIdentifier, 1);
        ASSERT_TRUE(selection);
        const CodexResponseSelectionCaptureCandidate candidate{
            .processIdentifier = processIdentifier,
            .windowIdentity = CodexResponseSelectionCaptureStore::windowIdentity(window),
            .responseAnchorIdentity = "reply",
            .selectedExcerpt = std::move(excerpt),
            .selectedExcerptUTF16Range = range,
            .originatingUserTurn = CodexUserTurn::text("Why does the cache miss?"),
            .originatingAssistantMessage = codexReply,
            .isSelectionCorroborated = true};
        ASSERT_TRUE(store->record(candidate, *selection, 1, 1));
        ASSERT_TRUE(store->confirmFinalDeliveredDrag(*selection, 1, processIdentifier, 1));
        ASSERT_TRUE(store->sealCompletedSelection(processIdentifier));
        if (!bindToEditor) return;
        ASSERT_TRUE(store->bindToResponseAnnotationPopup(processIdentifier, window, element("editor"),
                                                         annotationIdentity())
                        .isBound());
    }

    // A comment context as a caller of the reader-generic reads passes it.
    CodexResponseAnnotationCommentContext commentContext() const {
        return {.annotationIdentity = annotationIdentity(),
                .selectedExcerpt = "time stamp",
                .selectedExcerptUTF16Range = {21, 31},
                .originatingUserTurn = CodexUserTurn::text("Why does the cache miss?"),
                .originatingAssistantMessage = codexReply,
                .sourceSelectionIdentity = "codex-selection-1"};
    }

    TestExecutor executor;
    std::shared_ptr<CodexResponseSelectionCaptureStore> store = std::make_shared<CodexResponseSelectionCaptureStore>();
    CodexNativeMacSurfaceAdapter adapter{store};
};

// The live reader with a hook before every read, told the attribute and the element.
class HookedLiveAXReader final : public AXReading<AXUIElement> {
public:
    std::function<void(std::string_view attribute, const AXUIElement& element)> beforeRead;

    using AXReading<AXUIElement>::children;
    std::optional<std::vector<AXUIElement>> children(const AXUIElement& e, float t) const override {
        note("AXChildren", e);
        return live_.children(e, t);
    }
    std::optional<AXUIElement> elementAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a, e);
        return live_.elementAttribute(a, e, t);
    }
    std::optional<std::string> stringAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a, e);
        return live_.stringAttribute(a, e, t);
    }
    AXStringReadResult stringAttributeResult(std::string_view a, const AXUIElement& e, float t) const override {
        note(a, e);
        return live_.stringAttributeResult(a, e, t);
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view a, const AXUIElement& e,
                                                                float t) const override {
        note(a, e);
        return live_.stringListAttribute(a, e, t);
    }
    std::optional<int64_t> intAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a, e);
        return live_.intAttribute(a, e, t);
    }
    std::optional<bool> boolAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a, e);
        return live_.boolAttribute(a, e, t);
    }
    std::optional<bool> isAttributeSettable(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.isAttributeSettable(a, e, t);
    }
    std::optional<std::string> stableIdentity(const AXUIElement& e) const override { return live_.stableIdentity(e); }
    bool elementsEqual(const AXUIElement& a, const AXUIElement& b) const override { return live_.elementsEqual(a, b); }
    std::optional<ax::Rect> frame(const AXUIElement& e, float t) const override { return live_.frame(e, t); }
    std::optional<ax::Range> textRangeAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a, e);
        return live_.textRangeAttribute(a, e, t);
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const AXUIElement& e, float t) const override {
        return live_.selectedTextMarkerRangeBounds(e, t);
    }
    std::optional<ax::Rect> boundsForTextRange(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.boundsForTextRange(r, e, t);
    }
    std::optional<ax::AttributedString> attributedString(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.attributedString(r, e, t);
    }
    std::optional<ax::Dictionary> fontDictionary(const AXUIElement& e, float t) const override {
        return live_.fontDictionary(e, t);
    }

private:
    void note(std::string_view attribute, const AXUIElement& element) const {
        if (beforeRead) beforeRead(attribute, element);
    }
    LiveAXReader live_;
};

}  // namespace corvaline::testing
