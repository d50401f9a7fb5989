#include "Platform/Desktop/Font.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Desktop/Internal/TextDrawing.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QRawFont>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace corvaline::desktop {

namespace {

constexpr double systemSize = 13;
constexpr std::string_view systemFontName = ".AppleSystemUIFont";
constexpr std::string_view systemFamily = "DejaVu Sans";
// Glyph advances are read at this size and scaled: design metrics are linear in the size.
constexpr double referencePixelSize = 100;

struct Face {
    std::string family;
    bool bold = false;
    bool italic = false;
};

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// The face a PostScript style suffix names; absent for a suffix that is not a style.
std::optional<std::pair<bool, bool>> styleOf(std::string_view suffix) {
    static const std::map<std::string, std::pair<bool, bool>, std::less<>> styles = {
        {"regular", {false, false}},
        {"roman", {false, false}},
        {"book", {false, false}},
        {"medium", {false, false}},
        {"light", {false, false}},
        {"bold", {true, false}},
        {"semibold", {true, false}},
        {"demibold", {true, false}},
        {"heavy", {true, false}},
        {"black", {true, false}},
        {"italic", {false, true}},
        {"oblique", {false, true}},
        {"bolditalic", {true, true}},
        {"boldoblique", {true, true}},
        {"semibolditalic", {true, true}},
        {"boldmt", {true, false}},
        {"italicmt", {false, true}},
        {"bolditalicmt", {true, true}},
    };
    const auto found = styles.find(asciiLowercased(suffix));
    if (found == styles.end()) return std::nullopt;
    return found->second;
}

std::optional<Face> faceForName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string_view base = name;
    std::pair<bool, bool> style{false, false};
    if (const auto dash = name.rfind('-'); dash != std::string_view::npos && dash > 0) {
        if (const auto named = styleOf(name.substr(dash + 1))) {
            base = name.substr(0, dash);
            style = *named;
        }
    }
    const auto key = withoutSpaces(asciiLowercased(base));
    static const std::map<std::string, std::string, std::less<>> families = {
        {"sfpro", "DejaVu Sans"},
        {"sfprotext", "DejaVu Sans"},
        {"sfprodisplay", "DejaVu Sans"},
        {"sanfrancisco", "DejaVu Sans"},
        {"systemfont", "DejaVu Sans"},
        {"helvetica", "Liberation Sans"},
        {"helveticaneue", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"arialmt", "Liberation Sans"},
        {"times", "Liberation Serif"},
        {"timesroman", "Liberation Serif"},
        {"timesnewroman", "Liberation Serif"},
        {"timesnewromanps", "Liberation Serif"},
        {"timesnewromanpsmt", "Liberation Serif"},
        {"courier", "Liberation Mono"},
        {"couriernew", "Liberation Mono"},
        {"couriernewpsmt", "Liberation Mono"},
        {"calibri", "Carlito"},
        {"cambria", "Caladea"},
        {"menlo", "DejaVu Sans Mono"},
    };
    std::string family;
    if (key.starts_with('.')) {
        family = std::string(systemFamily);  // the platform's private names of its system font
    } else if (const auto found = families.find(key); found != families.end()) {
        family = found->second;
    } else {
        return std::nullopt;
    }
    return Face{family, style.first, style.second};
}

int16_t readInt16(const QByteArray& table, int offset) {
    return static_cast<int16_t>((static_cast<uint8_t>(table[offset]) << 8) | static_cast<uint8_t>(table[offset + 1]));
}

// One installed face at the reference size, with its design metrics per point.
struct FaceData {
    QRawFont raw;
    // The face at each size a window draws it.
    mutable std::map<double, QRawFont> drawn;
    double ascender = 0;  // per point of size
    double descender = 0;
    double leading = 0;
};

// The toolkit's font engines belong to the thread that loads them, and a thread's font files
// are closed when it ends: a face loaded on one thread and measured on another breaks once the
// first has ended. So each thread loads and keeps faces of its own, and no toolkit object is
// ever shared between threads.
using FaceTable = std::map<std::tuple<std::string, bool, bool>, std::optional<FaceData>>;

bool haveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// A thread's faces go with it while the application object stands (before the toolkit drops
// the thread's own font data). Once the object is gone, as for the main thread at exit, the
// faces are kept instead: the font database they come from may be gone too.
class ThreadFaces final {
public:
    ThreadFaces() = default;
    ThreadFaces(const ThreadFaces&) = delete;
    ThreadFaces& operator=(const ThreadFaces&) = delete;
    ~ThreadFaces() {
        if (haveGuiApplication()) return;
        auto& shared = kept();
        MutexLock guard(shared.lock);
        shared.tables.push_back(std::move(table_));
    }

    FaceTable& table() { return *table_; }

private:
    struct Kept {
        Mutex lock;
        std::vector<std::unique_ptr<FaceTable>> tables GUARDED_BY(lock);
    };
    static Kept& kept() {
        static auto* shared = new Kept();
        return *shared;
    }

    std::unique_ptr<FaceTable> table_ = std::make_unique<FaceTable>();
};

const FaceData* faceData(const std::string& family, bool bold, bool italic) {
    if (!haveGuiApplication()) return nullptr;
    thread_local ThreadFaces threadFaces;
    auto& faces = threadFaces.table();
    const auto key = std::make_tuple(family, bold, italic);
    if (const auto found = faces.find(key); found != faces.end()) return found->second ? &*found->second : nullptr;
    QFont font(QString::fromStdString(family));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setStretch(QFont::Unstretched);
    font.setPixelSize(static_cast<int>(referencePixelSize));
    auto raw = QRawFont::fromFont(font);
    std::optional<FaceData> data;
    if (raw.isValid() && raw.familyName() == QString::fromStdString(family)) {
        raw.setPixelSize(referencePixelSize);
        FaceData face{.raw = raw, .drawn = {}};
        // The font's own design metrics, not a rasterizer's rounded ones.
        const auto head = raw.fontTable("head");
        const auto hhea = raw.fontTable("hhea");
        const int unitsPerEm = head.size() >= 20 ? static_cast<uint16_t>(readInt16(head, 18)) : 0;
        if (unitsPerEm > 0 && hhea.size() >= 10) {
            face.ascender = readInt16(hhea, 4) / double(unitsPerEm);
            face.descender = readInt16(hhea, 6) / double(unitsPerEm);
            face.leading = readInt16(hhea, 8) / double(unitsPerEm);
        } else {
            face.ascender = raw.ascent() / referencePixelSize;
            face.descender = -raw.descent() / referencePixelSize;
            face.leading = raw.leading() / referencePixelSize;
        }
        data = std::move(face);
    }
    const auto inserted = faces.insert_or_assign(key, std::move(data)).first;
    return inserted->second ? &*inserted->second : nullptr;
}

bool usableSize(double pointSize) { return std::isfinite(pointSize) && pointSize > 0; }

}  // namespace

std::optional<std::string> Font::familyForName(std::string_view name) {
    const auto face = faceForName(name);
    if (!face) return std::nullopt;
    return face->family;
}

std::optional<Font> Font::named(std::string_view name, double pointSize) {
    const auto face = faceForName(name);
    if (!face || !usableSize(pointSize)) return std::nullopt;
    if (!faceData(face->family, face->bold, face->italic)) return std::nullopt;
    Font font;
    font.name_ = std::string(name);
    font.family_ = face->family;
    font.bold_ = face->bold;
    font.italic_ = face->italic;
    font.pointSize_ = pointSize;
    return font;
}

std::optional<Font> Font::system(double pointSize) { return named(systemFontName, pointSize); }

double Font::systemFontSize() { return systemSize; }

std::optional<Font> Font::withSize(double pointSize) const {
    if (!usableSize(pointSize)) return std::nullopt;
    Font font = *this;
    font.pointSize_ = pointSize;
    return font;
}

double Font::ascender() const {
    const auto* face = faceData(family_, bold_, italic_);
    return face ? face->ascender * pointSize_ : 0;
}

double Font::descender() const {
    const auto* face = faceData(family_, bold_, italic_);
    return face ? face->descender * pointSize_ : 0;
}

double Font::leading() const {
    const auto* face = faceData(family_, bold_, italic_);
    return face ? face->leading * pointSize_ : 0;
}

double Font::defaultLineHeight() const { return ascender() - descender() + leading(); }

const QRawFont& drawingRawFont(const Font& font) {
    static const QRawFont none;
    const auto* face = faceData(font.family(), font.isBold(), font.isItalic());
    if (!face) return none;
    if (const auto found = face->drawn.find(font.pointSize()); found != face->drawn.end()) return found->second;
    QFont qfont(QString::fromStdString(font.family()));
    qfont.setStyleStrategy(QFont::NoFontMerging);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setWeight(font.isBold() ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.isItalic());
    qfont.setPixelSize(std::max(1, int(std::lround(font.pointSize()))));
    QRawFont raw = QRawFont::fromFont(qfont);
    if (raw.isValid()) raw.setPixelSize(font.pointSize());
    return face->drawn.emplace(font.pointSize(), std::move(raw)).first->second;
}

double Font::width(std::string_view text) const { return size(text).width; }

Size Font::size(std::string_view text) const {
    if (text.empty()) return Size{0, 0};
    const auto lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(QChar(u'\n'));
    double widest = 0;
    const auto* face = faceData(family_, bold_, italic_);
    if (!face) return Size{0, 0};
    for (const auto& line : lines) {
        const auto glyphs = face->raw.glyphIndexesForString(line);
        const auto advances = face->raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        double width = 0;
        for (const auto& advance : advances) width += advance.x();
        widest = std::max(widest, width * pointSize_ / referencePixelSize);
    }
    return Size{widest, static_cast<double>(lines.size()) * defaultLineHeight()};
}

}  // namespace corvaline::desktop
