#pragma once

// Line breaking of one paragraph in one font, the way the platform's typesetter suggests it: a
// line ends at the last break opportunity that fits the width (white space at its end hangs
// past the edge), and a word wider than the whole line is broken inside itself. Widths are the
// font's design advances scaled to its size, the same figures as `Font::width`.
//
// Positions are UTF-16 offsets into the paragraph. Needs the application's Qt GUI object, like
// `Font`. Every operation is thread-safe.

#include "Platform/Desktop/Font.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corvaline::desktop {

class Typesetter final {
public:
    // Absent when the font cannot be laid out (no GUI object, or the face is gone).
    static std::optional<Typesetter> make(std::string_view paragraph, const Font& font);

    int64_t utf16Length() const;
    // How many UTF-16 units of the paragraph, from `start`, fit on one line `width` points wide;
    // at least one character when anything is left. 0 for a start outside [0, length) or a width
    // that is not finite and positive.
    int64_t suggestLineBreak(int64_t start, double width) const;
    // The typographic width of the units [start, start + length), white space at its end
    // included; absent for a range outside the paragraph.
    std::optional<double> typographicWidth(int64_t start, int64_t length) const;

private:
    struct State;
    explicit Typesetter(std::shared_ptr<const State> state) : state_(std::move(state)) {}

    std::shared_ptr<const State> state_;
};

}  // namespace corvaline::desktop
