#include "Platform/Desktop/Typesetter.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <cmath>

namespace corvaline::desktop {

namespace {

// Laid out at this pixel size and scaled, as `Font` reads its advances: design metrics are
// linear in the size, so the breaks are the same as at the font's own size.
constexpr double referencePixelSize = 100;
constexpr double unboundedLineWidth = 1e9;

// Copies of a typesetter share its toolkit font, which caches its engines inside itself and is
// not safe to use from two threads at once: layouts take turns. (The toolkit loads the engines
// afresh for each thread that lays out, so a typesetter may cross threads.)
Mutex layoutLock;

QFont layoutFont(const Font& font) {
    QFont qfont(QString::fromStdString(font.family()));
    // No substitute faces and no shaping (kerning, ligatures): plain design advances, the same
    // figures `Font` measures with.
    qfont.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferNoShaping));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setKerning(false);
    qfont.setWeight(font.isBold() ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.isItalic());
    qfont.setStretch(QFont::Unstretched);
    qfont.setPixelSize(static_cast<int>(referencePixelSize));
    return qfont;
}

}  // namespace

struct Typesetter::State {
    QString text;
    QFont font;
    double scale = 1;  // points per reference pixel
};

std::optional<Typesetter> Typesetter::make(std::string_view paragraph, const Font& font) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    if (!std::isfinite(font.pointSize()) || font.pointSize() <= 0) return std::nullopt;
    auto state = std::make_shared<State>();
    state->text = QString::fromUtf8(paragraph.data(), static_cast<qsizetype>(paragraph.size()));
    state->font = layoutFont(font);
    state->scale = font.pointSize() / referencePixelSize;
    return Typesetter(std::move(state));
}

int64_t Typesetter::utf16Length() const { return state_->text.size(); }

int64_t Typesetter::suggestLineBreak(int64_t start, double width) const {
    if (start < 0 || start >= utf16Length() || !std::isfinite(width) || width <= 0) return 0;
    MutexLock guard(layoutLock);
    QTextLayout layout(state_->text.mid(static_cast<qsizetype>(start)), state_->font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    int64_t count = 0;
    if (line.isValid()) {
        line.setLineWidth(width / state_->scale);
        count = line.textLength();
    }
    layout.endLayout();
    return count;
}

std::optional<double> Typesetter::typographicWidth(int64_t start, int64_t length) const {
    if (start < 0 || length < 0 || start > utf16Length() || length > utf16Length() - start) return std::nullopt;
    if (length == 0) return 0.0;
    MutexLock guard(layoutLock);
    QTextLayout layout(state_->text.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(length)), state_->font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setLineWidth(unboundedLineWidth);
        width = line.naturalTextWidth() * state_->scale;
    }
    layout.endLayout();
    return width;
}

}  // namespace corvaline::desktop
