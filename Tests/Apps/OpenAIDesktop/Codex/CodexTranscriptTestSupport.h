#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"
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
#include <vector>

namespace corvaline::testing {

inline std::filesystem::path codexThreadFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / "OpenAIDesktop" / name;
}

inline ax::Answer classAnswer(std::initializer_list<std::string> classes) {
    ax::List names;
    for (const auto& name : classes) names.push_back(ax::Value::string(name));
    return ax::Answer::of(ax::Value::list(std::move(names)));
}

// An element of a Codex thread: its role, its classes and string attributes.
inline ax::SimulatedElement codexElement(std::string id, std::string role, std::initializer_list<std::string> classes,
                                         std::initializer_list<std::pair<std::string, std::string>> strings = {}) {
    ax::SimulatedElement element;
    element.id = std::move(id);
    element.attributes.insert_or_assign("AXRole", ax::Answer::of(ax::Value::string(std::move(role))));
    element.attributes.insert_or_assign("AXDOMClassList", classAnswer(classes));
    for (const auto& [attribute, value] : strings) {
        element.attributes.insert_or_assign(attribute, ax::Answer::of(ax::Value::string(value)));
    }
    return element;
}

// A Codex thread loaded into a host of its own, with edits for the variants of a situation.
class CodexTranscriptTest : public ::testing::Test {
public:
    void load(std::string_view fixture) { processIdentifier = host->loadApplication(codexThreadFixture(fixture)); }
    // An empty thread whose content root the test fills.
    void loadEmptyThread() {
        fresh();
        load("codex-thread-empty.json");
    }
    // A host of its own for the next situation of a test.
    void fresh() {
        host = ax::SimulatedAccessibilityHost::make();
        ax::SimulatedAccessibilityHost::install(host);
    }

    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }

    CodexTranscriptRead read(const AXReading<AXUIElement>& through) const {
        return CodexTranscriptExtractor::read(element("thread"), through);
    }
    CodexTranscriptRead read() const { return read(reader); }

    std::string add(std::string_view parent, ax::SimulatedElement child) {
        return host->addElement(processIdentifier, parent, std::move(child));
    }
    void setInt(std::string_view id, std::string attribute, int64_t value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::integer(value)));
    }
    void setString(std::string_view id, std::string attribute, std::string value) {
        host->setAttribute(processIdentifier, id, std::move(attribute),
                           ax::Answer::of(ax::Value::string(std::move(value))));
    }
    void setBool(std::string_view id, std::string attribute, bool value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::boolean(value)));
    }
    void setElements(std::string_view id, std::string attribute, std::initializer_list<std::string_view> targets) {
        ax::List items;
        for (const auto target : targets) items.push_back(ax::Value::element(element(target)));
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(ax::Value::list(std::move(items))));
    }
    void remove(std::string_view id, std::string_view attribute) {
        host->modifyElement(processIdentifier, id,
                            [&](ax::SimulatedElement& element) { element.attributes.erase(std::string(attribute)); });
    }
    void failReads(std::string_view id, std::string attribute) {
        host->setFault(processIdentifier, id, std::move(attribute), ax::SimulatedFault{.error = ax::cannotComplete});
    }

    // --- Pieces of a thread, added to the content root ---

    std::string addUserHeading(std::string id) {
        return add("content", codexElement(std::move(id), "AXHeading", {"sr-only", "select-none"}, {{"AXTitle", "You said:"}}));
    }
    std::string addAgentHeading(std::string id) {
        return add("content",
                   codexElement(std::move(id), "AXHeading", {"sr-only", "select-none"}, {{"AXTitle", "ChatGPT said:"}}));
    }
    std::string addUserMessage(std::string id, std::string text) {
        const auto bubble = add("content", codexElement(id, "AXGroup", {"bg-token-foreground/5", "max-w-[77%]"}));
        add(bubble, codexElement(id + "-text", "AXStaticText", {}, {{"AXValue", std::move(text)}}));
        return bubble;
    }
    std::string addParagraph(std::string_view parent, std::string id, std::string text) {
        const auto paragraph = add(parent, codexElement(id, "AXGroup", {"_paragraph_p"}));
        add(paragraph, codexElement(id + "-text", "AXStaticText", {}, {{"AXValue", std::move(text)}}));
        return paragraph;
    }
    std::string addButton(std::string id, std::string label) {
        return add("content", codexElement(std::move(id), "AXButton", {}, {{"AXDescription", std::move(label)}}));
    }

    std::shared_ptr<ax::SimulatedAccessibilityHost> host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::Installation installation{host};
    int32_t processIdentifier = 0;
    LiveAXReader reader;
};

// The live reader, calling a hook at every read of one attribute (to cancel the calling task part
// way through a read).
class HookedReader final : public AXReading<AXUIElement> {
public:
    HookedReader(std::string attribute, std::function<void()> hook)
        : attribute_(std::move(attribute)), hook_(std::move(hook)) {}

    using AXReading<AXUIElement>::children;
    std::optional<std::vector<AXUIElement>> children(const AXUIElement& e, float t) const override {
        return live_.children(e, t);
    }
    AXChildrenReadResult<AXUIElement> childrenResult(const AXUIElement& e, float t) const override {
        return live_.childrenResult(e, t);
    }
    std::optional<AXUIElement> elementAttribute(std::string_view a, const AXUIElement& e, float t) const override {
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
        return live_.stringListAttribute(a, e, t);
    }
    AXIntReadResult intAttributeResult(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.intAttributeResult(a, e, t);
    }
    std::optional<bool> boolAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.boolAttribute(a, e, t);
    }
    AXBoolReadResult boolAttributeResult(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.boolAttributeResult(a, e, t);
    }
    bool elementsEqual(const AXUIElement& a, const AXUIElement& b) const override { return live_.elementsEqual(a, b); }
    std::optional<ax::Rect> frame(const AXUIElement& e, float t) const override { return live_.frame(e, t); }
    std::optional<ax::Range> textRangeAttribute(std::string_view a, const AXUIElement& e, float t) const override {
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

    mutable int reads = 0;

private:
    void note(std::string_view attribute) const {
        if (attribute != attribute_) return;
        ++reads;
        if (hook_) hook_();
    }

    LiveAXReader live_;
    std::string attribute_;
    std::function<void()> hook_;
};

}  // namespace corvaline::testing
