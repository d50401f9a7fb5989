#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::testing {

// A Slack window launched on the simulated desktop, read through the live reader. Trees the
// fixtures do not hold are grown element by element below a named parent.
class SlackSurfaceTest : public SurfaceAdapterTest {
public:
    void launch(std::string_view fixture) {
        processIdentifier = desktop.launch(accessibilityFixture("Slack/" + std::string(fixture)));
        host = desktop.accessibility();
    }

    // An application whose window holds nothing yet.
    void launchEmptyWindow() {
        processIdentifier = desktop.launchFromJSON(R"({
  "application": {"processIdentifier": 6401, "bundleIdentifier": "com.tinyspeck.slackmacgap", "name": "Slack"},
  "root": {"id": "application", "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "general",
                                                "AXPosition": {"point": [0, 0]}, "AXSize": {"size": [1000, 800]}}}]}})");
        host = desktop.accessibility();
    }

    struct Node {
        std::string id;
        std::string role = "AXGroup";
        std::optional<SuggestionRect> frame{};
        std::optional<bool> focused{};
        std::vector<std::string> classes{};
        std::optional<std::string> value{};
        std::optional<std::string> description{};
        std::optional<std::string> subrole{};
    };

    std::string add(std::string_view parent, const Node& node) {
        ax::SimulatedElement element{.id = node.id};
        element.attributes.emplace("AXRole", ax::Answer::of(ax::Value::string(node.role)));
        if (node.frame) {
            element.attributes.emplace("AXPosition", ax::Answer::of(ax::Value::point({node.frame->x, node.frame->y})));
            element.attributes.emplace("AXSize",
                                       ax::Answer::of(ax::Value::size({node.frame->width, node.frame->height})));
        }
        if (node.focused) element.attributes.emplace("AXFocused", ax::Answer::of(ax::Value::boolean(*node.focused)));
        if (!node.classes.empty()) {
            ax::List classes;
            for (const auto& name : node.classes) classes.push_back(ax::Value::string(name));
            element.attributes.emplace("AXDOMClassList", ax::Answer::of(ax::Value::list(std::move(classes))));
        }
        if (node.value) element.attributes.emplace("AXValue", ax::Answer::of(ax::Value::string(*node.value)));
        if (node.description) {
            element.attributes.emplace("AXDescription", ax::Answer::of(ax::Value::string(*node.description)));
        }
        if (node.subrole) element.attributes.emplace("AXSubrole", ax::Answer::of(ax::Value::string(*node.subrole)));
        return host->addElement(processIdentifier, parent, std::move(element));
    }

    // A focused composer as the finder accepts it.
    Node textArea(std::string id, SuggestionRect frame = {120, 700, 840, 60}) const {
        return Node{.id = std::move(id), .role = "AXTextArea", .frame = frame, .focused = true};
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    std::optional<AXUIElement> optionalRoot() const { return root(); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }
    std::optional<std::string> idOf(const AXUIElement& found) const {
        for (const auto& request : host->requests()) {
            if (request.elementIdentity == found.hash()) return request.elementId;
        }
        return std::nullopt;
    }

    void setTitle(std::string title) {
        host->setAttribute(processIdentifier, "window", "AXTitle", ax::Answer::of(ax::Value::string(std::move(title))));
    }
    // The next reads of the window's title answer these, in turn.
    void titlesInTurn(const std::vector<std::string>& titles) {
        host->modifyElement(processIdentifier, "window", [&](ax::SimulatedElement& window) {
            auto& script = window.answersInTurn["AXTitle"];
            for (const auto& title : titles) script.push_back(ax::Answer::of(ax::Value::string(title)));
        });
    }
    // Through the composer's live field, as typing would.
    void setValue(std::string_view attribute, const ax::Value& value) {
        ASSERT_EQ(ax::setAttributeValue(element("compose"), attribute, value), ax::success);
    }
    void setAttribute(std::string_view id, std::string attribute, ax::Value value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(std::move(value)));
    }
    void fail(std::string_view id, std::string attribute) {
        host->setFault(processIdentifier, id, std::move(attribute), ax::SimulatedFault{.error = ax::cannotComplete});
    }

    size_t requests(std::string_view id, std::string_view attribute) const { return host->requestCount(id, attribute); }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    LiveAXReader reader;
    SlackNativeMacSurfaceAdapter adapter;
};

}  // namespace corvaline::testing
