#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Tests/SurfaceAdapters/InterceptingLiveAXReader.h"
#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::testing {

// A Gmail page launched on the simulated desktop.
class GmailSurfaceTest : public SurfaceAdapterTest {
public:
    void launch(std::string_view fixture) {
        processIdentifier = desktop.launch(accessibilityFixture("Gmail/" + std::string(fixture)));
        host = desktop.accessibility();
    }
    void launchJSON(const std::string& json) {
        processIdentifier = desktop.launchFromJSON(json);
        host = desktop.accessibility();
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    std::optional<AXUIElement> optionalRoot() const { return root(); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }

    void set(std::string_view id, std::string attribute, ax::Value value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(std::move(value)));
    }
    void remove(std::string_view id, std::string_view attribute) {
        host->modifyElement(processIdentifier, id,
                            [&](ax::SimulatedElement& element) { element.attributes.erase(std::string(attribute)); });
    }
    void fail(std::string_view id, std::string attribute) {
        host->setFault(processIdentifier, id, std::move(attribute), ax::SimulatedFault{.error = ax::cannotComplete});
    }
    size_t requests(std::string_view id, std::string_view attribute) const { return host->requestCount(id, attribute); }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    InterceptingLiveAXReader reader;
};

}  // namespace corvaline::testing
