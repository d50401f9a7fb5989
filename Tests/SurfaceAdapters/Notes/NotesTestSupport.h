#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SurfaceAdapters/Notes/NativeMac/Extraction/NotesNativeMacSurfaceAdapter.h"

#include "Tests/SurfaceAdapters/Common/SurfaceAdaptersTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::testing {

// The live reader, recording the ranges of every text-range read and calling a hook before each
// read of an attribute (so a test can change the app between two reads of one road).
class RecordingNotesReader final : public AXReading<AXUIElement> {
public:
    std::function<void(std::string_view attribute)> beforeRead;
    mutable std::vector<ax::Range> stringRanges;

    using AXReading<AXUIElement>::children;
    std::optional<std::vector<AXUIElement>> children(const AXUIElement& e, float t) const override {
        note("AXChildren");
        return live_.children(e, t);
    }
    std::optional<AXUIElement> elementAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.elementAttribute(a, e, t);
    }
    std::optional<std::string> stringAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.stringAttribute(a, e, t);
    }
    AXStringReadResult stringAttributeResult(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.stringAttributeResult(a, e, t);
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view a, const AXUIElement& e,
                                                                float t) const override {
        note(a);
        return live_.stringListAttribute(a, e, t);
    }
    std::optional<int64_t> intAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.intAttribute(a, e, t);
    }
    std::optional<bool> boolAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.boolAttribute(a, e, t);
    }
    std::optional<bool> isAttributeSettable(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.isAttributeSettable(a, e, t);
    }
    std::optional<std::string> stableIdentity(const AXUIElement& e) const override { return live_.stableIdentity(e); }
    bool elementsEqual(const AXUIElement& a, const AXUIElement& b) const override { return live_.elementsEqual(a, b); }
    std::optional<ax::Rect> frame(const AXUIElement& e, float t) const override { return live_.frame(e, t); }
    std::optional<ax::Range> textRangeAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.textRangeAttribute(a, e, t);
    }
    std::optional<ax::Range> rangeForLine(int64_t line, const AXUIElement& e, float t) const override {
        return live_.rangeForLine(line, e, t);
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const AXUIElement& e, float t) const override {
        return live_.selectedTextMarkerRangeBounds(e, t);
    }
    std::optional<ax::Rect> boundsForTextRange(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.boundsForTextRange(r, e, t);
    }
    std::optional<std::string> stringForTextRange(ax::Range r, const AXUIElement& e, float t) const override {
        note("AXStringForRange");
        stringRanges.push_back(r);
        return live_.stringForTextRange(r, e, t);
    }
    std::optional<ax::AttributedString> attributedString(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.attributedString(r, e, t);
    }
    std::optional<ax::Dictionary> fontDictionary(const AXUIElement& e, float t) const override {
        return live_.fontDictionary(e, t);
    }

private:
    void note(std::string_view attribute) const {
        if (beforeRead) beforeRead(attribute);
    }

    LiveAXReader live_;
};

// A Notes window launched on the simulated desktop, read by one shared adapter.
class NotesSurfaceTest : public SurfaceAdapterTest {
public:
    void launch(std::string_view fixture) {
        processIdentifier = desktop.launch(accessibilityFixture("Notes/" + std::string(fixture)));
        host = desktop.accessibility();
        desktop.activate(processIdentifier);
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    std::optional<AXUIElement> optionalRoot() const { return root(); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }

    void setValue(std::string_view id, std::string_view attribute, const ax::Value& value) {
        ASSERT_EQ(ax::setAttributeValue(element(id), attribute, value), ax::success);
    }
    // The app's own edit of the body: the new text with the caret at its end.
    void setText(const std::string& text, std::string_view id = "body") {
        setValue(id, "AXValue", ax::Value::string(text));
    }
    void moveCaret(int64_t location, std::string_view id = "body") {
        setValue(id, "AXSelectedTextRange", ax::Value::range({location, 0}));
    }
    void fail(std::string_view id, std::string attribute) {
        host->setFault(processIdentifier, id, std::move(attribute), ax::SimulatedFault{.error = ax::cannotComplete});
    }
    // Keys typed by the user reach the focused body.
    static void type(std::u16string_view text) {
        ASSERT_TRUE(eventservices::SimulatedHIDSource::typeText(text));
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    }
    std::string bodyText(std::string_view id = "body") const {
        std::string text;
        host->modifyElement(processIdentifier, id, [&](ax::SimulatedElement& body) {
            text = ax::SimulatedTextField::of(body)->text();
        });
        return text;
    }

    std::optional<SuggestionSurfaceState> read(uint64_t revision = 1) {
        return adapter->suggestionSurfaceState(optionalRoot(), revision);
    }
    // Reads of a whole note text since the last clearRequests().
    size_t fullTextReads() const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            if (request.kind == ax::SimulatedRequestKind::copyValue && request.attribute == "AXValue") {
                ++count;
            }
        }
        return count;
    }

    // A note of `count` characters in words, so the body wraps it.
    static std::string longNote(size_t count) {
        static constexpr std::string_view words = "pack the tent and two warm jackets for the lake ";
        std::string note;
        while (note.size() < count) note += words[note.size() % words.size()];
        return note;
    }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    std::shared_ptr<RecordingNotesReader> reader = std::make_shared<RecordingNotesReader>();
    std::shared_ptr<NotesNativeMacSurfaceAdapter> adapter = std::make_shared<NotesNativeMacSurfaceAdapter>(reader);
};

}  // namespace corvaline::testing
