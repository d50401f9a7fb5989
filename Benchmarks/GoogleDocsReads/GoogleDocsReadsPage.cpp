#include "Benchmarks/GoogleDocsReads/GoogleDocsReads.h"

#include "Accessibility/LiveAXReader.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

#include <utility>

namespace corvaline::benchmarks::docs_reads {

namespace {

// Sets one attribute of the page's element `id` to an answer of `value`.
void set(int32_t processIdentifier, std::string_view id, std::string attribute, ax::Value value) {
    BenchmarkDesktop::accessibility()->setAttribute(processIdentifier, id, std::move(attribute),
                                                    ax::Answer::of(std::move(value)));
}

int64_t units(std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); }

}  // namespace

int64_t spreadSemanticGroup(int32_t processIdentifier) {
    const auto host = BenchmarkDesktop::accessibility();
    std::string semantic;
    for (int index = 0; index < 64; ++index) {
        const std::string value = index == 63 ? "end" : "word" + std::to_string(index) + " ";
        std::string id = index == 0 ? "fragment-1" : index == 1 ? "fragment-2"
                                                                : "";
        if (id.empty()) {
            ax::SimulatedElement fragment;
            fragment.attributes.insert_or_assign("AXRole", ax::Answer::of(ax::Value::string("AXStaticText")));
            id = host->addElement(processIdentifier, "semantic-group", std::move(fragment));
        }
        set(processIdentifier, id, "AXValue", ax::Value::string(value));
        set(processIdentifier, id, "AXSelectedTextRange", ax::Value::range({units(value), 0}));
        semantic += value;
    }
    const std::string documentText = "Quarterly notes\n" + semantic;
    const auto semanticEnd = units(documentText);
    set(processIdentifier, "text-target", "AXValue",
        ax::Value::string(documentText + "\n\n3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    set(processIdentifier, "text-target", "AXSelectedTextRange", ax::Value::range({semanticEnd, 0}));
    set(processIdentifier, "semantic-group", "AXSelectedTextRange", ax::Value::range({units(semantic), 0}));
    return semanticEnd;
}

void drawSafariCaretAfterLastWord(int32_t processIdentifier) {
    set(processIdentifier, "caret", "AXPosition", ax::Value::point({200, 300}));
    set(processIdentifier, "caret", "AXSize", ax::Value::size({2, 15}));
}

void typeAtCalibriDocumentEnd(int32_t processIdentifier, std::string editorText, int64_t editorSelection,
                              std::string_view typed, const LiveAXReader& reader) {
    const auto host = BenchmarkDesktop::accessibility();
    set(processIdentifier, "text-target", "AXValue", ax::Value::string(std::move(editorText)));
    set(processIdentifier, "text-target", "AXSelectedTextRange", ax::Value::range({editorSelection, 0}));
    const auto group =
        *reader.textRangeAttribute("AXSelectedTextRange", host->element(processIdentifier, "semantic-group"), 0.03f);
    set(processIdentifier, "semantic-group", "AXSelectedTextRange", ax::Value::range({group.location + units(typed), 0}));
    host->modifyElement(processIdentifier, "semantic-group", [&](ax::SimulatedElement& node) {
        auto& answers = node.parameterized["AXAttributedStringForRange"];
        auto moved = answers.front();
        moved.parameter = ax::Value::range({group.location + units(typed) - 1, 1});
        answers.push_back(moved);
    });
    const std::string line = std::string("to share the notes").append(typed);
    const double width = desktop::Font::named("Arial", 11 * 1.3333333333333333)->width(line);
    set(processIdentifier, "fragment-2", "AXValue", ax::Value::string(line));
    set(processIdentifier, "fragment-2", "AXSelectedTextRange", ax::Value::range({units(line), 0}));
    set(processIdentifier, "fragment-2", "AXSize", ax::Value::size({width, 17}));
    set(processIdentifier, "caret", "AXPosition", ax::Value::point({292 + width, 330}));
}

}  // namespace corvaline::benchmarks::docs_reads
