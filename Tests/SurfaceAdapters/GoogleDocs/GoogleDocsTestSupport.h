#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"

#include "Tests/SurfaceAdapters/Common/SurfaceAdaptersTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::testing {

inline constexpr std::string_view docsDocumentURL = "https://docs.google.com/document/d/1AbC_dEf-123/edit";
inline constexpr std::string_view docsMarker = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// A Docs page launched on the simulated desktop, read through the live reader.
class GoogleDocsPageTest : public SurfaceAdapterTest {
protected:
    using Finder = GoogleDocsFocusedEditableFinder;
    using Candidate = Finder::FocusedEditableCandidate<AXUIElement>;

    void launch(std::string_view fixture) {
        processIdentifier = desktop.launch(accessibilityFixture("GoogleDocs/" + std::string(fixture)));
        host = desktop.accessibility();
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }
    bool is(const std::optional<AXUIElement>& found, std::string_view id) const {
        return found && *found == element(id);
    }

    void setElement(std::string_view id, std::string attribute, std::string_view target) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::element(element(target))));
    }
    void setString(std::string_view id, std::string attribute, std::string value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::string(std::move(value))));
    }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    LiveAXReader reader;
};

}  // namespace corvaline::testing
