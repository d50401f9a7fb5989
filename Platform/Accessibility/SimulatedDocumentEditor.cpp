#include "Platform/Accessibility/SimulatedDocumentEditor.h"

#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvaline::ax {

namespace {

int64_t units(std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); }

// One stretch of the document's text, by UTF-16 offsets into the editor's whole text.
struct Stretch {
    std::string text;
    int64_t start = 0;
    int64_t end() const { return start + units(text); }
};

struct Paragraph {
    Stretch stretch;
    std::vector<Stretch> lines;  // its visual lines, at least one
};

bool isLineBreak(char byte) { return byte == '\n' || byte == '\r'; }

std::string_view withoutTrailingSpaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

class Measurer {
public:
    Measurer(const SimulatedDocumentLayout& layout, const SimulatedTextMeasure& measure)
        : layout_(layout), measure_(measure) {}
    double width(std::string_view text) const {
        if (text.empty()) return 0;
        if (measure_) {
            if (const auto width = measure_(layout_.metricsFontName.value_or(layout_.fontName), layout_.fontSize, text)) {
                return *width;
            }
        }
        return 7.0 * static_cast<double>(text::graphemeBoundaries(text).size() - 1);
    }

private:
    const SimulatedDocumentLayout& layout_;
    const SimulatedTextMeasure& measure_;
};

// Greedy word wrapping: a line takes words (each with the spaces after it) while the line
// without its trailing spaces fits the column; spaces hang past the edge, and a word wider
// than the column stands alone.
std::vector<Stretch> wrapped(const Stretch& paragraph, double columnWidth, const Measurer& measurer) {
    std::vector<Stretch> lines;
    Stretch line{.text = {}, .start = paragraph.start};
    const std::string_view text = paragraph.text;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = position;
        while (end < text.size() && text[end] != ' ') ++end;
        while (end < text.size() && text[end] == ' ') ++end;
        const std::string_view word = text.substr(position, end - position);
        const std::string candidate = line.text + std::string(word);
        if (!line.text.empty() && columnWidth > 0 && measurer.width(withoutTrailingSpaces(candidate)) > columnWidth) {
            const int64_t next = line.end();
            lines.push_back(std::move(line));
            line = Stretch{.text = std::string(word), .start = next};
        } else {
            line.text = candidate;
        }
        position = end;
    }
    lines.push_back(std::move(line));
    return lines;
}

Answer range(int64_t location) { return Answer::of(Value::range(Range{location, 0})); }

// The caret's offset in a stretch that holds it, else 0. A caret at a soft line break belongs to
// the line starting there, one at the end of the last line to that line.
int64_t offsetIn(const Stretch& stretch, int64_t caret, bool last) {
    if (caret < stretch.start) return 0;
    if (caret < stretch.end() || (last && caret == stretch.end())) return caret - stretch.start;
    return 0;
}

void frame(SimulatedDocumentNode& node, Rect rect) {
    node.attributes.insert_or_assign("AXPosition", Answer::of(Value::point(rect.origin)));
    node.attributes.insert_or_assign("AXSize", Answer::of(Value::size(rect.size)));
}

SimulatedDocumentNode node(std::string id, std::string parentId, std::string_view role) {
    SimulatedDocumentNode made{.id = std::move(id), .parentId = std::move(parentId)};
    made.attributes.insert_or_assign("AXRole", Answer::of(Value::string(std::string(role))));
    return made;
}

}  // namespace

namespace {

// The document as the page lays it out: its paragraphs with their visual lines, the caret's
// offset and rectangle, and the marker line after the body.
struct Laid {
    std::vector<Paragraph> paragraphs;
    int64_t caret = 0;
    Rect caretFrame{};
    std::optional<std::string> marker;
    double scroll = 0;  // how far the column is scrolled up, in points
};

// The paragraph's visual lines, from the wraps the layouts before made when they have its text.
std::vector<Stretch> paragraphLines(const Stretch& paragraph, const SimulatedDocumentLayout& layout,
                                    const Measurer& measurer, SimulatedDocumentWraps* wraps) {
    if (!wraps) return wrapped(paragraph, layout.columnWidth, measurer);
    const auto& texts = wraps->lines(paragraph.text, [&] {
        std::vector<std::string> made;
        for (auto& line : wrapped(paragraph, layout.columnWidth, measurer)) made.push_back(std::move(line.text));
        return made;
    });
    std::vector<Stretch> lines;
    lines.reserve(texts.size());
    int64_t start = paragraph.start;
    for (const auto& text : texts) {
        lines.push_back(Stretch{.text = text, .start = start});
        start = lines.back().end();
    }
    return lines;
}

Laid laidOut(std::string_view text, Range selection, const SimulatedDocumentLayout& layout, const Measurer& measurer,
             SimulatedDocumentWraps* wraps = nullptr) {
    if (wraps) wraps->begin(layout);
    Laid laid;
    // The marker is the line after the last line break; the run of breaks before it ends the body.
    std::string_view body = text;
    if (const auto lastBreak = text.find_last_of("\r\n"); lastBreak != std::string_view::npos) {
        laid.marker = std::string(text.substr(lastBreak + 1));
        size_t bodyEnd = lastBreak;
        while (bodyEnd > 0 && isLineBreak(text[bodyEnd - 1])) --bodyEnd;
        body = text.substr(0, bodyEnd);
    }
    const int64_t bodyLength = units(body);
    laid.caret = std::clamp<int64_t>(selection.location + selection.length, 0, bodyLength);
    const int64_t caret = laid.caret;

    auto& paragraphs = laid.paragraphs;
    size_t position = 0;
    int64_t start = 0;
    while (true) {
        const size_t end = body.find('\n', position);
        const size_t length = end == std::string_view::npos ? std::string_view::npos : end - position;
        Paragraph paragraph{.stretch = {.text = std::string(body.substr(position, length)), .start = start}, .lines = {}};
        paragraph.lines = paragraphLines(paragraph.stretch, layout, measurer, wraps);
        start = paragraph.stretch.end() + 1;
        paragraphs.push_back(std::move(paragraph));
        if (end == std::string_view::npos) break;
        position = end + 1;
    }

    // The caret on the page: after the part of its line before it.
    size_t lineIndex = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const auto& lines = paragraphs[p].lines;
        const bool holdsCaret = caret >= paragraphs[p].stretch.start && caret <= paragraphs[p].stretch.end();
        for (size_t l = 0; l < lines.size(); ++l, ++lineIndex) {
            const bool lastLine = l + 1 == lines.size();
            if (!holdsCaret || caret < lines[l].start || (caret >= lines[l].end() && !(lastLine && caret == lines[l].end()))) {
                continue;
            }
            const auto before = text::substringForUTF16Range(lines[l].text, 0, static_cast<size_t>(caret - lines[l].start));
            laid.caretFrame = Rect{{layout.columnOrigin.x + measurer.width(before.value_or("")),
                                    layout.columnOrigin.y + static_cast<double>(lineIndex) * layout.lineHeight},
                                   {layout.caretWidth, layout.lineHeight}};
            if (layout.viewportHeight) {
                const double below = static_cast<double>(lineIndex + 1) * layout.lineHeight - *layout.viewportHeight;
                if (below > 0) laid.scroll = std::ceil(below / layout.lineHeight) * layout.lineHeight;
            }
        }
    }
    laid.caretFrame.origin.y -= laid.scroll;
    return laid;
}

}  // namespace

SimulatedDocumentPage simulatedDocumentPage(std::string_view text, Range selection, const SimulatedDocumentLayout& layout,
                                            const SimulatedTextMeasure& measure) {
    const Measurer measurer(layout, measure);
    const auto laid = laidOut(text, selection, layout, measurer);
    SimulatedDocumentPage page{.lines = {}, .caret = laid.caretFrame};
    double top = layout.columnOrigin.y - laid.scroll;
    for (const auto& paragraph : laid.paragraphs) {
        for (const auto& line : paragraph.lines) {
            const bool inView = !layout.viewportHeight || (top >= layout.columnOrigin.y - 1e-6 &&
                                                           top + layout.lineHeight <= layout.columnOrigin.y + *layout.viewportHeight + 1e-6);
            if (!inView) {
                top += layout.lineHeight;
                continue;
            }
            page.lines.push_back(SimulatedDocumentLine{
                .text = line.text,
                .frame = Rect{{layout.columnOrigin.x, top}, {measurer.width(line.text), layout.lineHeight}}});
            top += layout.lineHeight;
        }
    }
    return page;
}

void SimulatedDocumentWraps::begin(const SimulatedDocumentLayout& layout) {
    if (layout_ != layout) {
        layout_ = layout;
        current_.clear();
    }
    previous_ = std::move(current_);
    current_.clear();
}

const std::vector<std::string>& SimulatedDocumentWraps::lines(std::string_view paragraph,
                                                              const std::function<std::vector<std::string>()>& wrap) {
    if (const auto found = current_.find(paragraph); found != current_.end()) return found->second;
    if (const auto found = previous_.find(paragraph); found != previous_.end()) {
        return current_.insert(previous_.extract(found)).position->second;
    }
    return current_.emplace(std::string(paragraph), wrap()).first->second;
}

SimulatedDocumentView simulatedDocumentView(std::string_view editorId, std::string_view text, Range selection,
                                            const SimulatedDocumentLayout& layout, const SimulatedTextMeasure& measure,
                                            SimulatedDocumentWraps* wraps) {
    const Measurer measurer(layout, measure);
    const std::string editor(editorId);
    auto laid = laidOut(text, selection, layout, measurer, wraps);
    const auto& paragraphs = laid.paragraphs;
    const int64_t caret = laid.caret;
    const auto& marker = laid.marker;

    SimulatedDocumentView view;
    view.caret = laid.caretFrame;

    if (layout.fragments == SimulatedDocumentLayout::Fragments::lines) {
        double top = layout.columnOrigin.y - laid.scroll;
        for (size_t p = 0; p < paragraphs.size(); ++p) {
            const auto& paragraph = paragraphs[p];
            const bool last = p + 1 == paragraphs.size();
            const std::string groupId = editor + ".paragraph." + std::to_string(p);
            auto group = node(groupId, editor, "AXGroup");
            group.attributes.insert_or_assign("AXSelectedTextRange", range(offsetIn(paragraph.stretch, caret, true)));
            if (!last) {
                view.nodes.push_back(std::move(group));
                auto leaf = node(groupId + ".text", groupId, "AXStaticText");
                leaf.attributes.insert_or_assign("AXValue", Answer::of(Value::string(paragraph.stretch.text)));
                view.nodes.push_back(std::move(leaf));
                top += static_cast<double>(paragraph.lines.size()) * layout.lineHeight;
                continue;
            }
            const double left = layout.columnOrigin.x + layout.hiddenShift;
            frame(group, Rect{{left, top},
                              {layout.columnWidth, static_cast<double>(paragraph.lines.size()) * layout.lineHeight}});
            if (const int64_t length = units(paragraph.stretch.text); length > 0) {
                const auto lastUnit = text::substringForUTF16Range(paragraph.stretch.text, static_cast<size_t>(length - 1), 1);
                AttributedString attributed;
                attributed.runs.push_back(AttributedString::Run{
                    std::string(lastUnit.value_or("")),
                    Dictionary{{"AXFont", Value::dictionary(Dictionary{{"AXFontName", Value::string(layout.fontName)},
                                                                       {"AXFontSize", Value::fractional(layout.fontSize)}})}}});
                group.parameterized["AXAttributedStringForRange"].push_back(SimulatedParameterizedAnswer{
                    .parameter = Value::range(Range{length - 1, 1}), .answer = Answer::of(Value::attributedString(attributed))});
            }
            view.nodes.push_back(std::move(group));
            for (size_t l = 0; l < paragraph.lines.size(); ++l) {
                const auto& line = paragraph.lines[l];
                auto leaf = node(groupId + ".line." + std::to_string(l), groupId, "AXStaticText");
                leaf.attributes.insert_or_assign("AXValue", Answer::of(Value::string(line.text)));
                leaf.attributes.insert_or_assign("AXSelectedTextRange",
                                                 range(offsetIn(line, caret, l + 1 == paragraph.lines.size())));
                frame(leaf, Rect{{left, top + static_cast<double>(l) * layout.lineHeight},
                                 {measurer.width(line.text), layout.lineHeight}});
                view.nodes.push_back(std::move(leaf));
            }
        }
    } else {
        const std::string groupId = editor + ".paragraphs";
        auto group = node(groupId, editor, "AXGroup");
        group.attributes.insert_or_assign("AXSelectedTextRange", range(0));
        view.nodes.push_back(std::move(group));
        for (size_t p = 0; p < paragraphs.size(); ++p) {
            std::string_view shown = paragraphs[p].stretch.text;
            if (p + 1 < paragraphs.size() && !shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
            auto leaf = node(groupId + "." + std::to_string(p), groupId, "AXStaticText");
            leaf.attributes.insert_or_assign("AXValue", Answer::of(Value::string(std::string(shown))));
            view.nodes.push_back(std::move(leaf));
        }
    }

    if (marker) {
        auto group = node(editor + ".marker", editor, "AXGroup");
        auto leaf = node(editor + ".marker.leaf", editor + ".marker", "AXStaticText");
        leaf.attributes.insert_or_assign("AXValue", Answer::of(Value::string(*marker)));
        for (auto* part : {&group, &leaf}) {
            part->attributes.insert_or_assign("AXSelectedTextRange", range(0));
            part->elementAttributes.insert_or_assign("AXEditableAncestor", editor);
            part->elementAttributes.insert_or_assign("AXFocusableAncestor", editor);
        }
        view.nodes.push_back(std::move(group));
        view.nodes.push_back(std::move(leaf));
    }
    return view;
}

}  // namespace corvaline::ax
