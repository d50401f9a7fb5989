#pragma once

// Fonts by the host's names and their metrics, on fonts the build installs.
//
// A host font name maps to one installed family through one table: the system font names
// (".AppleSystemUIFont", ".SFNS…", "SF Pro…", "System Font") to DejaVu Sans, Helvetica (Neue) and
// Arial to Liberation Sans, Times (New Roman) to Liberation Serif, Courier (New) to Liberation
// Mono, Calibri to Carlito, Cambria to Caladea, Menlo to DejaVu Sans Mono. A PostScript style
// suffix ("-Bold", "-Italic", "-BoldItalic", "-Oblique", "-Regular", …) picks the face. Any other
// name has no font. Metrics are the fonts' design metrics scaled to the point size (one point is
// one unit of desktop coordinates), so they are the same on every machine.
//
// Needs the application's Qt GUI object (made by the application entry, or a test's main);
// without it no font can be made. Every operation is thread-safe, and a font is a plain value
// that may cross threads: each thread measures with toolkit faces of its own, loaded on the
// thread's first use of a face and released when the thread ends.

#include "Platform/Desktop/DesktopGeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline::desktop {

class Font final {
public:
    // Absent for a name the table does not know, a size that is not finite and positive, or a
    // font that is not installed.
    static std::optional<Font> named(std::string_view name, double pointSize);
    // The system font; absent only when it cannot be made.
    static std::optional<Font> system(double pointSize);
    // The size of the system font, 13 points.
    static double systemFontSize();
    // The installed family a host font name maps to, by the table alone.
    static std::optional<std::string> familyForName(std::string_view name);

    const std::string& name() const { return name_; }      // the name it was made from
    const std::string& family() const { return family_; }  // the installed family drawing it
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    double pointSize() const { return pointSize_; }
    std::optional<Font> withSize(double pointSize) const;

    double ascender() const;   // above the baseline, positive
    double descender() const;  // below the baseline, negative
    double leading() const;
    // The height of one line: ascender − descender + leading.
    double defaultLineHeight() const;
    // The size the text takes on one line per line break: its widest line, and one default
    // line height per line. Empty text measures (0, 0).
    Size size(std::string_view text) const;
    double width(std::string_view text) const;

    bool operator==(const Font&) const = default;

private:
    Font() = default;

    std::string name_;
    std::string family_;
    bool bold_ = false;
    bool italic_ = false;
    double pointSize_ = 0;
};

}  // namespace corvaline::desktop
