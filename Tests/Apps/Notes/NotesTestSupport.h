#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Tests/SurfaceAdapters/InterceptingLiveAXReader.h"
#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::testing {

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
    std::shared_ptr<InterceptingLiveAXReader> reader = std::make_shared<InterceptingLiveAXReader>();
    std::shared_ptr<NotesNativeMacSurfaceAdapter> adapter = std::make_shared<NotesNativeMacSurfaceAdapter>(reader);
};

}  // namespace corvaline::testing
