#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/Outlook/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvaline::testing {

// An Outlook compose window launched on the simulated desktop, read through the live reader.
class OutlookSurfaceTest : public SurfaceAdapterTest {
protected:
    void launch(std::string_view fixture) {
        processIdentifier = desktop.launch(accessibilityFixture("Outlook/" + std::string(fixture)));
        host = desktop.accessibility();
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    std::optional<AXUIElement> optionalRoot() const { return root(); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }

    // Requests made of the named elements, any attribute.
    size_t requestsOf(std::initializer_list<std::string_view> ids) const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            for (const auto id : ids) {
                if (request.elementId == id) ++count;
            }
        }
        return count;
    }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    LiveAXReader reader;
    OutlookNativeMacSurfaceAdapter adapter;
};

}  // namespace corvaline::testing
