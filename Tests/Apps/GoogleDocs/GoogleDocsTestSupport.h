#pragma once

#include "Accessibility/LiveAXReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline::testing {

inline constexpr std::string_view docsDocumentURL = "https://docs.google.com/document/d/1AbC_dEf-123/edit";
inline constexpr std::string_view docsMarker = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// An attribute that answers its reads in turn, the last answer standing for every later read: a
// page that changes between two readings.
class AnswersInTurn final : public ax::SimulatedElementBehaviour {
public:
    AnswersInTurn(std::string attribute, std::vector<ax::Answer> answers)
        : attribute_(std::move(attribute)), answers_(answers.begin(), answers.end()) {}

    std::optional<ax::Answer> read(ax::SimulatedElement&, std::string_view attribute) override {
        if (attribute != attribute_ || answers_.empty()) return std::nullopt;
        ax::Answer answer = answers_.front();
        if (answers_.size() > 1) answers_.pop_front();
        return answer;
    }

private:
    std::string attribute_;
    std::deque<ax::Answer> answers_;
};

// Runs `action` whenever the attribute is read.
class RunsWhenRead final : public ax::SimulatedElementBehaviour {
public:
    RunsWhenRead(std::string attribute, std::function<void()> action)
        : attribute_(std::move(attribute)), action_(std::move(action)) {}
    std::optional<ax::Answer> read(ax::SimulatedElement&, std::string_view attribute) override {
        if (attribute == attribute_) action_();
        return std::nullopt;
    }

private:
    std::string attribute_;
    std::function<void()> action_;
};

inline std::vector<ax::Answer> stringsInTurn(std::initializer_list<std::string> values) {
    std::vector<ax::Answer> answers;
    for (const auto& value : values) answers.push_back(ax::Answer::of(ax::Value::string(value)));
    return answers;
}

// A Docs page launched on the simulated desktop, read through the live reader.
class GoogleDocsPageTest : public SurfaceAdapterTest {
protected:
    using Finder = GoogleDocsFocusedEditableFinder;
    using Candidate = Finder::FocusedEditableCandidate;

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

    void answerInTurn(std::string_view id, std::string attribute, std::vector<ax::Answer> answers) {
        host->modifyElement(processIdentifier, id, [&](ax::SimulatedElement& element) {
            element.behaviour = std::make_shared<AnswersInTurn>(std::move(attribute), std::move(answers));
        });
    }
    void setRange(std::string_view id, int64_t location, int64_t length = 0) {
        host->setAttribute(processIdentifier, id, "AXSelectedTextRange", ax::Answer::of(ax::Value::range({location, length})));
    }
    void setClasses(std::string_view id, std::initializer_list<std::string> classes) {
        ax::List names;
        for (const auto& name : classes) names.push_back(ax::Value::string(name));
        host->setAttribute(processIdentifier, id, "AXDOMClassList", ax::Answer::of(ax::Value::list(std::move(names))));
    }
    // An element added under `parent` with string attributes.
    std::string addChild(std::string_view parent, std::initializer_list<std::pair<std::string, std::string>> strings) {
        ax::SimulatedElement child;
        for (const auto& [attribute, value] : strings) {
            child.attributes.insert_or_assign(attribute, ax::Answer::of(ax::Value::string(value)));
        }
        return host->addElement(processIdentifier, parent, std::move(child));
    }

    // The focused editor, found the way the system finds it.
    std::optional<Candidate> discover(GoogleDocsBrowserKind kind) {
        const auto focused = reader.elementAttribute("AXFocusedUIElement", root(), Finder::elementReadTimeout);
        const auto window = reader.elementAttribute("AXFocusedWindow", root(), Finder::elementReadTimeout);
        const auto web = reader.stringAttribute("AXURL", element("web-area"), Finder::elementReadTimeout);
        if (!focused || !web) return std::nullopt;
        const auto policy = kind == GoogleDocsBrowserKind::chrome
                                ? GoogleDocsFocusedEditableDiscoveryPolicy::boundedFocusedAncestryWithTerminalOwnership
                                : GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow;
        return Finder::findViaFocusChain(*focused, window, *web, true, kind, policy, reader, {});
    }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    LiveAXReader reader;
};

}  // namespace corvaline::testing
