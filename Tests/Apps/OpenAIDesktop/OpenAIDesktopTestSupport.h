#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvaline::testing {

inline std::filesystem::path openAIDesktopFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / "OpenAIDesktop" / name;
}

// An element to add to a loaded tree, with string attributes.
inline ax::SimulatedElement simulatedElement(std::string id,
                                             std::initializer_list<std::pair<std::string, std::string>> strings) {
    ax::SimulatedElement element;
    element.id = std::move(id);
    for (const auto& [attribute, value] : strings) {
        element.attributes.insert_or_assign(attribute, ax::Answer::of(ax::Value::string(value)));
    }
    return element;
}

// One OpenAI desktop situation loaded into a host of its own, with small edits to
// make the variants of a situation.
class OpenAIDesktopTreeTest : public ::testing::Test {
public:
    void load(std::string_view fixture) { processIdentifier = host->loadApplication(openAIDesktopFixture(fixture)); }

    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }
    AXUIElement root() const { return AXUIElement::application(processIdentifier); }

    // Whether `found` is the fixture's element `id`; an empty id expects none.
    bool is(const std::optional<AXUIElement>& found, std::string_view id) const {
        return id.empty() ? !found : found && *found == element(id);
    }

    void setString(std::string_view id, std::string attribute, std::string value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::string(std::move(value))));
    }
    void setBool(std::string_view id, std::string attribute, bool value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::boolean(value)));
    }
    void setClasses(std::string_view id, std::initializer_list<std::string> classes) {
        ax::List names;
        for (const auto& name : classes) {
            names.push_back(ax::Value::string(name));
        }
        host->setAttribute(processIdentifier, id, "AXDOMClassList", ax::Answer::of(ax::Value::list(std::move(names))));
    }
    void setElement(std::string_view id, std::string attribute, std::string_view target) {
        host->setAttribute(processIdentifier, id, std::move(attribute),
                           ax::Answer::of(ax::Value::element(element(target))));
    }
    void remove(std::string_view id, std::string_view attribute) {
        host->modifyElement(processIdentifier, id,
                            [&](ax::SimulatedElement& element) { element.attributes.erase(std::string(attribute)); });
    }
    void failReads(std::string_view id, std::string attribute) {
        host->setFault(processIdentifier, id, std::move(attribute), ax::SimulatedFault{.error = ax::cannotComplete});
    }
    std::string add(std::string_view parent, ax::SimulatedElement child) {
        return host->addElement(processIdentifier, parent, std::move(child));
    }
    // `count` wrapper groups, each inside the one before, below `parent`; the last id.
    std::string addChain(std::string_view parent, int count, std::string_view prefix = "wrapper") {
        std::string current(parent);
        for (int level = 0; level < count; ++level) {
            current = add(current, simulatedElement(std::string(prefix) + std::to_string(level), {{"AXRole", "AXGroup"}}));
        }
        return current;
    }
    // A task composer of the Codex kind below `parent`.
    std::string addComposer(std::string_view parent, std::string id) {
        auto composer = simulatedElement(std::move(id), {{"AXRole", "AXTextArea"}, {"AXValue", ""}});
        composer.attributes.insert_or_assign("AXDOMClassList",
                                             ax::Answer::of(ax::Value::list({ax::Value::string("ProseMirror")})));
        composer.settable.insert("AXValue");
        return add(parent, std::move(composer));
    }

    OpenAIDesktopSurfaceResolution resolve() const { return OpenAIDesktopSurfaceRouter::resolution(root(), reader); }

    std::shared_ptr<ax::SimulatedAccessibilityHost> host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
    int32_t processIdentifier = 0;
    LiveAXReader reader;
};

}  // namespace corvaline::testing
