#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/Messages/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <string>
#include <string_view>

namespace corvaline::testing {

// A Messages conversation launched on the simulated desktop, read through the live reader.
class MessagesSurfaceTest : public SurfaceAdapterTest {
protected:
    void launch(std::string_view fixture) {
        processIdentifier = desktop.launch(accessibilityFixture("Messages/" + std::string(fixture)));
        host = desktop.accessibility();
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    std::optional<AXUIElement> optionalRoot() const { return root(); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }

    void setValue(std::string_view id, std::string_view attribute, const ax::Value& value) {
        ASSERT_EQ(ax::setAttributeValue(element(id), attribute, value), ax::success);
    }
    void moveCaret(int64_t location, int64_t length = 0) {
        setValue("compose", "AXSelectedTextRange", ax::Value::range({location, length}));
    }
    void fail(std::string_view id, std::string attribute) {
        host->setFault(processIdentifier, id, std::move(attribute), ax::SimulatedFault{.error = ax::cannotComplete});
    }

    // Requests made of the transcript's messages (the elements below the container).
    size_t transcriptMessageRequests() const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            if (request.elementId.rfind("message-", 0) == 0) ++count;
        }
        return count;
    }

    static std::string expectedSurfaceID(std::string_view title) {
        return MessagesSurfaceIdentity::surfaceID("AXTextField", "Message", "messageBodyField", "", title);
    }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    LiveAXReader reader;
    MessagesNativeMacSurfaceAdapter adapter;
};

}  // namespace corvaline::testing
