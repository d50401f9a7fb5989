#pragma once

// The document editor of a web page: a hidden text area whose text is the whole document, ended
// by a run of line breaks and a 36-character marker line, that shows the document to assistive
// clients through its children, and a visible caret drawn on the page. The page rebuilds both
// after every edit, so reads of the structure follow the text as a person types.
//
// Children of the editor, rebuilt from its text and selection (ids below the editor's id E):
//   lines       one group per paragraph, "E.paragraph.N"; earlier paragraphs hold one static
//               text "E.paragraph.N.text"; the last holds one static text per visual line,
//               "E.paragraph.N.line.M", each with a frame (the page's hidden text stands
//               `hiddenShift` points right of the visible text), and answers the attributed
//               string of its text in the page's font
//   paragraphs  one group "E.paragraphs" holding one static text per paragraph, "E.paragraphs.N",
//               without the space the editor's text carries before each paragraph break
// then the marker's group "E.marker" and its static text "E.marker.leaf". Groups and texts
// answer "AXSelectedTextRange" relative to themselves: the caret's offset in the one that holds
// it, (0, 0) elsewhere; the marker's group and text name the editor as their editable and
// focusable ancestor. The visible caret element gets the caret's frame on the page.

#include "Platform/Accessibility/AXAnswer.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Accessibility/SimulatedElement.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::ax {

// The width of a text drawn in a font on one line; absent when the font cannot be made.
using SimulatedTextMeasure = std::function<std::optional<double>(const std::string& fontName, double fontSize,
                                                                 std::string_view text)>;

struct SimulatedDocumentLayout {
    enum class Fragments { lines,
                           paragraphs };
    Fragments fragments = Fragments::lines;
    // The font the page draws the text in, as its attributed strings name it.
    std::string fontName = "Arial";
    double fontSize = 14.6666666667;
    // The font whose advances lay the lines out, when the page measures with another one.
    std::optional<std::string> metricsFontName{};
    // The visible text column: its left edge, the top of its first line, its width (no wrapping
    // at 0 or less).
    Point columnOrigin{};
    double columnWidth = 0;
    double lineHeight = 17;
    double hiddenShift = 0;
    double caretWidth = 2;
    // The height of the column the page shows, when it scrolls: the page then scrolls by whole
    // lines so that the caret's line is the last one in view when it would fall below, and draws
    // only the lines in view. Without it the column shows every line.
    std::optional<double> viewportHeight{};
    std::string caretElement{};  // the visible caret's id; none when empty
    bool operator==(const SimulatedDocumentLayout&) const = default;
};

// One element of the editor's rebuilt structure.
struct SimulatedDocumentNode {
    std::string id{};
    std::string parentId{};
    std::map<std::string, Answer, std::less<>> attributes{};
    std::map<std::string, std::vector<SimulatedParameterizedAnswer>, std::less<>> parameterized{};
    // Attributes whose value is another element, by id (resolved by the host).
    std::map<std::string, std::string, std::less<>> elementAttributes{};
};

struct SimulatedDocumentView {
    std::vector<SimulatedDocumentNode> nodes{};  // parents before their children, siblings in order
    Rect caret{};
};

// What the page draws of the document: each visual line in view, its text (spaces hanging at its
// end included) and where it stands in the column, and the visible caret.
struct SimulatedDocumentLine {
    std::string text{};
    Rect frame{};
    bool operator==(const SimulatedDocumentLine&) const = default;
};
struct SimulatedDocumentPage {
    std::vector<SimulatedDocumentLine> lines{};
    Rect caret{};
    bool operator==(const SimulatedDocumentPage&) const = default;
};
SimulatedDocumentPage simulatedDocumentPage(std::string_view text, Range selection, const SimulatedDocumentLayout& layout,
                                            const SimulatedTextMeasure& measure);

// The visual lines of the paragraphs one editor's page wrapped, kept from one layout to the
// next so that after an edit only a paragraph whose text changed is wrapped again. Holds the
// lines of one layout and one measure; a layout of other settings starts it afresh.
class SimulatedDocumentWraps {
public:
    // Starts a layout: only the paragraphs it asks for are kept after it.
    void begin(const SimulatedDocumentLayout& layout);
    // The lines' texts of a paragraph, made by `wrap` unless its text was wrapped before.
    const std::vector<std::string>& lines(std::string_view paragraph,
                                          const std::function<std::vector<std::string>()>& wrap);

private:
    std::optional<SimulatedDocumentLayout> layout_{};
    std::map<std::string, std::vector<std::string>, std::less<>> previous_{};
    std::map<std::string, std::vector<std::string>, std::less<>> current_{};
};

// The structure an editor `editorId` with this text and selection shows; a measure that cannot
// make the font counts every character 7 points wide. With `wraps`, the paragraphs wrapped by
// the layouts before are not wrapped again.
SimulatedDocumentView simulatedDocumentView(std::string_view editorId, std::string_view text, Range selection,
                                            const SimulatedDocumentLayout& layout, const SimulatedTextMeasure& measure,
                                            SimulatedDocumentWraps* wraps = nullptr);

}  // namespace corvaline::ax
