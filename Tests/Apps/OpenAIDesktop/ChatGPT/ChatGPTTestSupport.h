#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Tests/Apps/OpenAIDesktop/OpenAIDesktopTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace corvaline::testing {

inline std::filesystem::path chatGPTFixture(std::string_view relativePath) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / relativePath;
}

// An application whose window shows `body` (JSON elements, comma-separated) inside a main
// landmark ("main") with a ChatGPT composer ("composer", in its form "form") holding "Hello".
// The form goes where `body` says "@form", else after it.
inline std::string chatGPTPageJSON(std::string_view body, int32_t processIdentifier = 7001) {
    const std::string form = R"({"id": "form", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkForm"},
      "children": [{"id": "composer", "attributes": {"AXRole": "AXTextArea", "AXDOMIdentifier": "prompt-textarea",
          "AXDOMClassList": ["ProseMirror"], "AXWindow": {"element": "window"}},
        "editable": {"text": "Hello", "frame": [200, 600, 640, 44], "inset": [10, 12],
          "font": {"name": "Helvetica", "size": 16}, "lineHeight": 20, "advance": 8, "focused": true}}]})";
    std::string content(body);
    if (const auto at = content.find("@form"); at != std::string::npos) {
        content.replace(at, 5, form);
    } else {
        content += content.empty() ? form : "," + form;
    }
    return R"({"application": {"processIdentifier": )" + std::to_string(processIdentifier) +
           R"(, "bundleIdentifier": "com.google.Chrome", "name": "Google Chrome"},
  "root": {"id": "application", "attributes": {"AXRole": "AXApplication",
      "AXFocusedUIElement": {"element": "composer"}, "AXFocusedWindow": {"element": "window"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "ChatGPT"}, "children": [
      {"id": "webArea", "attributes": {"AXRole": "AXWebArea"}, "children": [
        {"id": "main", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkMain"}, "children": [)" +
           content + "]}]}]}]}}";
}

// ChatGPT trees loaded into a host of their own.
class ChatGPTTreeTest : public OpenAIDesktopTreeTest {
public:
    // Loading a situation again starts it afresh.
    void loadFixture(std::string_view relativePath) {
        std::string key(relativePath);
        if (const auto running = loaded.find(key); running != loaded.end()) host->terminate(running->second);
        processIdentifier = host->loadApplication(chatGPTFixture(relativePath));
        loaded[key] = processIdentifier;
    }
    void loadJSON(std::string_view json) { processIdentifier = host->loadApplicationFromJSON(json); }

    void setRect(std::string_view id, std::string attribute, double x, double y, double width, double height) {
        host->setAttribute(processIdentifier, id, std::move(attribute),
                           ax::Answer::of(ax::Value::rect(ax::Rect{{x, y}, {width, height}})));
    }
    // Moves the keyboard focus to the live field `id`, as a click into it would.
    void focusField(std::string_view id) {
        const auto target = element(id);
        bool first = true;
        host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
            if (first) element.attributes.insert_or_assign("AXFocusedUIElement", ax::Answer::of(ax::Value::element(target)));
            first = false;
            if (auto* field = ax::SimulatedTextField::of(element)) field->setFocused(element.id == id);
        });
    }
    std::map<std::string, int32_t> loaded;

    // Every request the reads made of one element's attribute since the last clear.
    size_t requests(std::string_view id, std::string_view attribute) const {
        return host->requestCount(id, attribute);
    }
    // Only the reads of the attribute's value, not the settable checks.
    size_t valueReads(std::string_view id, std::string_view attribute) const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            count += request.kind == ax::SimulatedRequestKind::copyValue && request.elementId == id &&
                     request.attribute == attribute;
        }
        return count;
    }
};

}  // namespace corvaline::testing
