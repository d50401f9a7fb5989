#pragma once

// A live text field of a simulated application: it holds its text and selection and answers
// the text attributes from a simple deterministic layout, so that reads follow every edit.
//
// Layout: the text starts at the frame's origin plus the inset; every character (extended
// grapheme cluster) except a line break is `advance` points wide, or, with a text measure, a run
// of characters is as wide as the field's font measures it (a field a person reads on screen);
// lines are `lineHeight` points tall. A line break ends a line; with a wrap width, a line that would grow wider than it breaks
// after its last white space (inside a word when it has none), and trailing white space hangs
// past the edge. Positions and ranges count UTF-16 code units; a position at a soft break belongs
// to the line that starts there.
//
// A composer keeps its text in view as a person types: a single-line field scrolls sideways,
// a multi-line one wraps at its width (less its insets, unless the fixture gives a wrap width),
// grows a line at a time up to its greatest height (upward when it stands at the bottom of its
// window) and then scrolls. Each keeps the caret inside its frame after every edit and
// selection change; the frame and every bound it reports are where the text is drawn. A field
// of neither kind keeps its frame and never scrolls.
//
// Edits lay out only what they change: the characters around the edit are segmented again, the
// lines from the one before the edit (from the edit itself in a line that starts the text or
// follows a line break) until a line starts where it started before, and only characters not
// seen before are measured.
//
// Instances live inside a SimulatedElement and are used under the host's lock only: through the
// requests, or through the host's modifyElement(s) for the application's own edits.

#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Accessibility/SimulatedDocumentEditor.h"
#include "Platform/Accessibility/SimulatedElement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::ax {

// The platform's answer to a parameter it cannot use (a range outside the text).
inline constexpr ErrorCode illegalArgument = -25201;

struct SimulatedTextFieldFont {
    std::string name = ".AppleSystemUIFont";
    double size = 13;
    bool operator==(const SimulatedTextFieldFont&) const = default;
};

// How a field shows a text that does not fit its frame.
enum class SimulatedTextFieldKind {
    fixed,       // it runs past the frame's edges
    singleLine,  // it scrolls sideways
    multiLine,   // it wraps, the field grows up to its greatest height, then it scrolls
};

// What a fixture's `editable` block describes.
struct SimulatedTextFieldState {
    std::string text{};
    std::optional<Range> selection{};  // the end of the text when absent
    Rect frame{};                      // screen coordinates, top left
    Point inset{};                     // where the first line starts inside the frame
    SimulatedTextFieldFont font{};
    double lineHeight = 16;
    double advance = 7;
    std::optional<double> wrapWidth{};
    SimulatedTextFieldKind kind = SimulatedTextFieldKind::fixed;
    // A multi-line field's greatest height (its frame's when absent), and whether it grows
    // upward, its bottom edge staying put.
    std::optional<double> maxHeight{};
    bool growsUpward = false;
    bool focused = false;
    // A field of web text: "AXBoundsForTextMarkerRange" answers the selection's bounds, for any
    // marker range, unless the element scripts that attribute.
    bool answersTextMarkerBounds = false;
    // Sets of these attributes answer the code and change nothing.
    std::map<std::string, ErrorCode, std::less<>> refusedSets{};
    // The document editor of a web page: the host rebuilds the field's children and the page's
    // visible caret from its text after every edit.
    std::optional<SimulatedDocumentLayout> document{};
    // Ids of the static texts under the field that show its text, in order: the host rewrites
    // their "AXValue" after every edit (leafTexts), and the frame of those that have one to the
    // bounds of their part of the text.
    std::vector<std::string> leaves{};
};

class SimulatedTextField final : public SimulatedElementBehaviour {
public:
    explicit SimulatedTextField(SimulatedTextFieldState state);

    // The element's live field, or nullptr when it has none.
    static SimulatedTextField* of(SimulatedElement& element);
    static const SimulatedTextField* of(const SimulatedElement& element);

    // The attributes a live field answers and accepts sets of.
    static const std::vector<std::string>& settableAttributes();

    const std::string& text() const { return state_.text; }
    Range selection() const { return selection_; }
    bool focused() const { return state_.focused; }
    void setFocused(bool focused) { state_.focused = focused; }
    const SimulatedTextFieldState& state() const { return state_; }
    // Lays the text out in the field's font from now on; an empty measure goes back to the
    // fixed advance.
    void setTextMeasure(SimulatedTextMeasure measure);
    bool measuresText() const { return static_cast<bool>(measure_); }

    // --- Edits, as the application makes them for the keys it receives ---

    // Replaces the selection with the text; the caret ends after it.
    void replaceSelection(std::string_view text);
    // Removes the selection, else the character before (after) the caret.
    void deleteBackward();
    void deleteForward();
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void selectAll();
    // Sets text and caret at once; the selection is clamped to the text.
    void setText(std::string text, std::optional<Range> selection = std::nullopt);

    // What the field's text leaves show for its text, given what they show now: the text without
    // its trailing line breaks (the page's last paragraph ends there), each leaf but the last
    // keeping its text while the text goes on with it, the first one that does not (or the last)
    // taking the rest, and those after it empty.
    std::vector<std::string> leafTexts(const std::vector<std::string>& shown) const;

    // --- Layout ---

    // Each line's range, including its line break and hanging white space; at least one line.
    std::vector<Range> lineRanges() const;
    int64_t lineForIndex(int64_t index) const;
    // Absent for a range outside the text.
    std::optional<Rect> boundsForRange(Range range) const;
    // The caret position nearest a point of the screen (a press): on the line under it, or the
    // nearest line.
    int64_t indexNearest(Point point) const;
    // Where the text lies inside the frame now: the scroll offset of a field that scrolled.
    Point scrollOffset() const { return scroll_; }
    // The text as the field shows it: one run per line and selection state of the characters
    // that lie at least partly inside the frame, line breaks left out.
    struct ShownRun {
        Range range{};
        std::string_view text{};
        Rect bounds{};
        bool selected = false;
    };
    std::vector<ShownRun> shownRuns() const;

    // --- SimulatedElementBehaviour ---

    std::optional<Answer> read(SimulatedElement& element, std::string_view attribute) override;
    std::optional<Answer> readParameterized(SimulatedElement& element, std::string_view attribute,
                                            const Value& parameter) override;
    std::optional<ErrorCode> set(SimulatedElement& element, std::string_view attribute, const Value& value) override;

private:
    struct Cluster {
        int64_t location = 0;  // UTF-16
        int64_t length = 0;
        size_t byteOffset = 0;
        bool lineBreak = false;
        bool whiteSpace = false;
        double width = 0;  // 0 for a line break
        double x = 0;      // from its line's start
    };
    struct Line {
        size_t firstCluster = 0;
        size_t endCluster = 0;  // one past the last
        Range range{};
    };

    // The clusters of text[from, to), located from `location`, measured.
    std::vector<Cluster> segmented(size_t from, size_t to, int64_t location);
    double measured(std::string_view character);
    // Lays the lines out again from the line before the one holding cluster `from`, reusing the
    // old lines from the first that starts where it did before (shifted by `shift` clusters).
    void relayout(size_t from, size_t changedEnd, std::ptrdiff_t shift, int64_t utf16Shift);
    void layoutAll();
    void measureAll();
    // The frame, grown to the text, and the scroll that keeps the caret in view.
    void follow();
    std::optional<double> effectiveWrapWidth() const;
    // The first cluster at or after the UTF-16 index, and the line holding the caret before it.
    size_t clusterAt(int64_t index) const;
    size_t lineOfCluster(size_t cluster) const;
    // Where the caret before cluster `cluster` of line `line` stands, from the line's start.
    double xAt(size_t line, size_t cluster) const;
    // Column of the caret before `cluster` on `line`, in characters.
    int64_t column(size_t line, size_t cluster) const;
    int64_t utf16Length() const;
    size_t byteOffset(int64_t utf16Offset) const;
    bool validRange(Range range) const;
    Dictionary fontDictionary() const;
    void replace(Range range, std::string_view text);
    void textReplaced();
    size_t moveVertically(size_t line, int64_t column, size_t target) const;

    SimulatedTextFieldState state_;
    Range selection_{};
    SimulatedTextMeasure measure_{};
    std::vector<Cluster> clusters_;
    std::vector<Line> lines_;
    int64_t utf16Length_ = 0;
    Rect baseFrame_{};
    Point scroll_{};
    // Widths of the characters measured so far in the field's font.
    std::map<std::string, double, std::less<>> widths_;
};

}  // namespace corvaline::ax
