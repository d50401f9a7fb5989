#include "Platform/Accessibility/SimulatedTextField.h"

#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace corvaline::ax {

namespace {

constexpr std::string_view valueAttribute = "AXValue";
constexpr std::string_view selectedRangeAttribute = "AXSelectedTextRange";

int64_t utf16Count(std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); }

// A whole number that a parameter carries; fractions and other kinds are refused.
std::optional<int64_t> integerParameter(const Value& parameter) {
    const auto number = parameter.asNumber();
    if (!number || number->isFractional()) {
        return std::nullopt;
    }
    return number->integerValue();
}

}  // namespace

SimulatedTextField::SimulatedTextField(SimulatedTextFieldState state) : state_(std::move(state)) {
    state_.text = text::repairingInvalidUTF8(state_.text);
    const auto length = utf16Length();
    selection_ = state_.selection.value_or(Range{length, 0});
    if (!validRange(selection_)) {
        selection_ = Range{length, 0};
    }
}

SimulatedTextField* SimulatedTextField::of(SimulatedElement& element) {
    return dynamic_cast<SimulatedTextField*>(element.behaviour.get());
}

const SimulatedTextField* SimulatedTextField::of(const SimulatedElement& element) {
    return dynamic_cast<const SimulatedTextField*>(element.behaviour.get());
}

const std::vector<std::string>& SimulatedTextField::settableAttributes() {
    static const std::vector<std::string> attributes = {std::string(valueAttribute),
                                                        std::string(selectedRangeAttribute)};
    return attributes;
}

int64_t SimulatedTextField::utf16Length() const {
    if (!utf16Length_) utf16Length_ = utf16Count(state_.text);
    return *utf16Length_;
}

void SimulatedTextField::textChanged() {
    clusters_.reset();
    lines_.reset();
    utf16Length_.reset();
}

void SimulatedTextField::setTextMeasure(SimulatedTextMeasure measure) {
    measure_ = std::move(measure);
    lines_.reset();
}

const std::vector<SimulatedTextField::Cluster>& SimulatedTextField::clusters() const {
    if (!clusters_) clusters_ = segmented();
    return *clusters_;
}

const std::vector<SimulatedTextField::Line>& SimulatedTextField::lines() const {
    if (!lines_) lines_ = layout(clusters());
    return *lines_;
}

bool SimulatedTextField::validRange(Range range) const {
    return range.location >= 0 && range.length >= 0 && range.location <= utf16Length() &&
           range.length <= utf16Length() - range.location;
}

std::vector<SimulatedTextField::Cluster> SimulatedTextField::segmented() const {
    std::vector<Cluster> result;
    const std::string_view text = state_.text;
    const auto boundaries = text::graphemeBoundaries(text);
    int64_t location = 0;
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const auto character = text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
        const auto length = utf16Count(character);
        const bool lineBreak = text::isNewlineCharacter(character);
        result.push_back(Cluster{.location = location,
                                 .length = length,
                                 .byteOffset = boundaries[i],
                                 .lineBreak = lineBreak,
                                 .whiteSpace = !lineBreak && text::isWhiteSpaceCharacter(character)});
        location += length;
    }
    return result;
}

std::vector<SimulatedTextField::Line> SimulatedTextField::layout(const std::vector<Cluster>& clusters) const {
    std::vector<Line> lines;
    const bool wraps = state_.wrapWidth && std::isfinite(*state_.wrapWidth) && *state_.wrapWidth > 0;
    size_t lineStart = 0;
    // The first cluster after the line's last white space; 0 while the line has none (a break
    // after a space always lies past the line's first cluster).
    size_t breakAfterSpace = 0;
    auto endLine = [&](size_t end) {
        lines.push_back(Line{.firstCluster = lineStart, .endCluster = end});
        lineStart = end;
        breakAfterSpace = 0;
    };
    for (size_t i = 0; i < clusters.size(); ++i) {
        const auto& cluster = clusters[i];
        if (cluster.lineBreak) {
            endLine(i + 1);
            continue;
        }
        if (cluster.whiteSpace) {
            breakAfterSpace = i + 1;
            continue;
        }
        if (wraps && i > lineStart && width(clusters, lineStart, i + 1) > *state_.wrapWidth) {
            endLine(breakAfterSpace > lineStart ? breakAfterSpace : i);
            // The rest of the word may still be too wide: break it where it no longer fits.
            while (i > lineStart && width(clusters, lineStart, i + 1) > *state_.wrapWidth) {
                endLine(i);
            }
        }
    }
    lines.push_back(Line{.firstCluster = lineStart, .endCluster = clusters.size()});
    const auto textLength = utf16Length();
    for (auto& line : lines) {
        const auto start = line.firstCluster < clusters.size() ? clusters[line.firstCluster].location : textLength;
        const auto end = line.endCluster < clusters.size() ? clusters[line.endCluster].location : textLength;
        line.range = Range{start, end - start};
    }
    return lines;
}

double SimulatedTextField::width(const std::vector<Cluster>& clusters, size_t from, size_t to) const {
    size_t characters = 0;
    for (size_t i = from; i < to && i < clusters.size(); ++i) characters += clusters[i].lineBreak ? 0 : 1;
    if (!measure_ || characters == 0) return static_cast<double>(characters) * state_.advance;
    std::string run;
    for (size_t i = from; i < to && i < clusters.size(); ++i) {
        if (clusters[i].lineBreak) continue;
        const size_t end = i + 1 < clusters.size() ? clusters[i + 1].byteOffset : state_.text.size();
        run.append(state_.text, clusters[i].byteOffset, end - clusters[i].byteOffset);
    }
    if (const auto measured = measure_(state_.font.name, state_.font.size, run)) return *measured;
    return static_cast<double>(characters) * state_.advance;
}

double SimulatedTextField::offset(const std::vector<Cluster>& clusters, const Line& line, int64_t column) const {
    if (!measure_) return static_cast<double>(column) * state_.advance;
    size_t end = line.firstCluster;
    for (int64_t counted = 0; end < line.endCluster && counted < column; ++end) counted += clusters[end].lineBreak ? 0 : 1;
    return width(clusters, line.firstCluster, end);
}

std::pair<size_t, int64_t> SimulatedTextField::position(const std::vector<Cluster>& clusters,
                                                        const std::vector<Line>& lines, int64_t index) const {
    size_t cluster = 0;
    while (cluster < clusters.size() && clusters[cluster].location < index) {
        ++cluster;
    }
    size_t line = lines.size() - 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (cluster < lines[i].endCluster) {
            line = i;
            break;
        }
    }
    int64_t column = 0;
    for (size_t i = lines[line].firstCluster; i < cluster && i < lines[line].endCluster; ++i) {
        if (!clusters[i].lineBreak) {
            ++column;
        }
    }
    return {line, column};
}

size_t SimulatedTextField::byteOffset(int64_t utf16Offset) const {
    for (const auto& cluster : clusters()) {
        if (cluster.location >= utf16Offset) {
            return cluster.byteOffset;
        }
    }
    return state_.text.size();
}

std::vector<Range> SimulatedTextField::lineRanges() const {
    std::vector<Range> ranges;
    for (const auto& line : lines()) {
        ranges.push_back(line.range);
    }
    return ranges;
}

int64_t SimulatedTextField::lineForIndex(int64_t index) const {
    return static_cast<int64_t>(position(clusters(), lines(), index).first);
}

std::optional<Rect> SimulatedTextField::boundsForRange(Range range) const {
    if (!validRange(range)) {
        return std::nullopt;
    }
    const auto& all = clusters();
    const auto& lines = this->lines();
    const auto origin = Point{state_.frame.origin.x + state_.inset.x, state_.frame.origin.y + state_.inset.y};
    const auto [firstLine, firstColumn] = position(all, lines, range.location);
    if (range.length == 0) {
        return Rect{{origin.x + offset(all, lines[firstLine], firstColumn),
                     origin.y + static_cast<double>(firstLine) * state_.lineHeight},
                    {0, state_.lineHeight}};
    }
    // The last cluster the range touches decides its last line.
    size_t last = 0;
    while (last < all.size() && all[last].location + all[last].length < range.location + range.length) {
        ++last;
    }
    last = std::min(last, all.size() - 1);
    size_t lastLine = firstLine;
    while (lastLine + 1 < lines.size() && lines[lastLine].endCluster <= last) {
        ++lastLine;
    }
    double minX = offset(all, lines[firstLine], firstColumn);
    double maxX = 0;
    for (size_t line = firstLine; line <= lastLine; ++line) {
        const auto start = line == firstLine ? firstColumn : 0;
        int64_t end = 0;
        for (size_t i = lines[line].firstCluster; i < lines[line].endCluster && (line < lastLine || i <= last); ++i) {
            if (!all[i].lineBreak) {
                ++end;
            }
        }
        minX = std::min(minX, offset(all, lines[line], start));
        maxX = std::max(maxX, offset(all, lines[line], end));
    }
    maxX = std::max(maxX, minX);
    return Rect{{origin.x + minX, origin.y + static_cast<double>(firstLine) * state_.lineHeight},
                {maxX - minX, static_cast<double>(lastLine - firstLine + 1) * state_.lineHeight}};
}

// --- Edits ---

void SimulatedTextField::replace(Range range, std::string_view replacement) {
    const auto valid = text::repairingInvalidUTF8(replacement);
    const auto start = byteOffset(range.location);
    const auto end = std::max(start, byteOffset(range.location + range.length));
    state_.text.replace(start, end - start, valid);
    textChanged();
    selection_ = Range{utf16Count(std::string_view(state_.text).substr(0, start + valid.size())), 0};
}

void SimulatedTextField::replaceSelection(std::string_view text) { replace(selection_, text); }

void SimulatedTextField::deleteBackward() {
    if (selection_.length > 0) {
        replace(selection_, "");
        return;
    }
    std::optional<Range> previous;
    for (const auto& cluster : clusters()) {
        if (cluster.location >= selection_.location) break;
        previous = Range{cluster.location, selection_.location - cluster.location};
    }
    if (previous) replace(*previous, "");
}

void SimulatedTextField::deleteForward() {
    if (selection_.length > 0) {
        replace(selection_, "");
        return;
    }
    for (const auto& cluster : clusters()) {
        if (cluster.location >= selection_.location) {
            replace(Range{selection_.location, cluster.location + cluster.length - selection_.location}, "");
            return;
        }
    }
}

void SimulatedTextField::moveLeft() {
    if (selection_.length > 0) {
        selection_.length = 0;
        return;
    }
    int64_t target = 0;
    for (const auto& cluster : clusters()) {
        if (cluster.location >= selection_.location) break;
        target = cluster.location;
    }
    selection_ = Range{target, 0};
}

void SimulatedTextField::moveRight() {
    if (selection_.length > 0) {
        selection_ = Range{selection_.location + selection_.length, 0};
        return;
    }
    for (const auto& cluster : clusters()) {
        if (cluster.location >= selection_.location) {
            selection_ = Range{cluster.location + cluster.length, 0};
            return;
        }
    }
}

void SimulatedTextField::moveUp() {
    const auto& all = clusters();
    const auto& lines = this->lines();
    const auto [line, column] = position(all, lines, selection_.location);
    if (line == 0) {
        selection_ = Range{0, 0};
        return;
    }
    const auto& target = lines[line - 1];
    int64_t index = target.range.location;
    for (size_t i = target.firstCluster; i < target.endCluster && i - target.firstCluster < size_t(column); ++i) {
        if (all[i].lineBreak) break;
        index = all[i].location + all[i].length;
    }
    // The end of a soft-wrapped line is the start of the next one: stay on this line.
    if (target.endCluster < all.size() && index == target.range.location + target.range.length &&
        !all[target.endCluster - 1].lineBreak && target.endCluster > target.firstCluster) {
        index = all[target.endCluster - 1].location;
    }
    selection_ = Range{index, 0};
}

void SimulatedTextField::moveDown() {
    const auto& all = clusters();
    const auto& lines = this->lines();
    const auto end = selection_.location + selection_.length;
    const auto [line, column] = position(all, lines, end);
    if (line + 1 >= lines.size()) {
        selection_ = Range{utf16Length(), 0};
        return;
    }
    const auto& target = lines[line + 1];
    int64_t index = target.range.location;
    for (size_t i = target.firstCluster; i < target.endCluster && i - target.firstCluster < size_t(column); ++i) {
        if (all[i].lineBreak) break;
        index = all[i].location + all[i].length;
    }
    if (target.endCluster < all.size() && index == target.range.location + target.range.length &&
        !all[target.endCluster - 1].lineBreak && target.endCluster > target.firstCluster) {
        index = all[target.endCluster - 1].location;
    }
    selection_ = Range{index, 0};
}

void SimulatedTextField::selectAll() { selection_ = Range{0, utf16Length()}; }

std::vector<std::string> SimulatedTextField::leafTexts(const std::vector<std::string>& shown) const {
    std::string_view rest = state_.text;
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    std::vector<std::string> texts;
    texts.reserve(shown.size());
    for (size_t index = 0; index < shown.size(); ++index) {
        const bool keeps = index + 1 < shown.size() && rest.starts_with(shown[index]);
        const size_t length = keeps ? shown[index].size() : rest.size();
        texts.emplace_back(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return texts;
}

void SimulatedTextField::setText(std::string text, std::optional<Range> selection) {
    state_.text = text::repairingInvalidUTF8(text);
    textChanged();
    const auto length = utf16Length();
    selection_ = selection.value_or(Range{length, 0});
    if (!validRange(selection_)) {
        selection_ = Range{std::clamp<int64_t>(selection_.location, 0, length), 0};
    }
}

// --- Requests ---

Dictionary SimulatedTextField::fontDictionary() const {
    return Dictionary{{"AXFontName", Value::string(state_.font.name)},
                      {"AXFontSize", Value::fractional(state_.font.size)}};
}

std::optional<Answer> SimulatedTextField::read(SimulatedElement&, std::string_view attribute) {
    if (attribute == valueAttribute) return Answer::of(Value::string(state_.text));
    if (attribute == selectedRangeAttribute) return Answer::of(Value::range(selection_));
    if (attribute == "AXNumberOfCharacters") return Answer::of(Value::integer(utf16Length()));
    if (attribute == "AXInsertionPointLineNumber") {
        return Answer::of(Value::integer(lineForIndex(selection_.location + selection_.length)));
    }
    if (attribute == "AXFocused") return Answer::of(Value::boolean(state_.focused));
    if (attribute == "AXSelectedText") {
        const auto selected = text::substringForUTF16Range(state_.text, static_cast<size_t>(selection_.location),
                                                           static_cast<size_t>(selection_.length));
        return Answer::of(Value::string(std::string(selected.value_or(""))));
    }
    if (attribute == "AXVisibleCharacterRange") return Answer::of(Value::range(Range{0, utf16Length()}));
    if (attribute == "AXPosition") return Answer::of(Value::point(state_.frame.origin));
    if (attribute == "AXSize") return Answer::of(Value::size(state_.frame.size));
    if (attribute == "AXFont") return Answer::of(Value::dictionary(fontDictionary()));
    return std::nullopt;
}

std::optional<Answer> SimulatedTextField::readParameterized(SimulatedElement& element, std::string_view attribute,
                                                            const Value& parameter) {
    // A field of web text: its text markers stand for its selection, whose bounds follow every edit.
    if (attribute == "AXBoundsForTextMarkerRange" && state_.answersTextMarkerBounds) {
        if (element.parameterized.count(attribute) != 0 || parameter.asTextMarkerRange() == nullptr) return std::nullopt;
        return Answer::of(Value::rect(*boundsForRange(selection_)));
    }
    if (attribute == "AXLineForIndex") {
        const auto index = integerParameter(parameter);
        if (!index || *index < 0 || *index > utf16Length()) return Answer::failing(illegalArgument);
        return Answer::of(Value::integer(lineForIndex(*index)));
    }
    if (attribute == "AXRangeForLine") {
        const auto line = integerParameter(parameter);
        const auto lines = lineRanges();
        if (!line || *line < 0 || *line >= static_cast<int64_t>(lines.size())) {
            return Answer::failing(illegalArgument);
        }
        return Answer::of(Value::range(lines[static_cast<size_t>(*line)]));
    }
    const bool rangeParameter = attribute == "AXStringForRange" || attribute == "AXBoundsForRange" ||
                                attribute == "AXAttributedStringForRange";
    if (!rangeParameter) return std::nullopt;
    const auto range = parameter.unpackRange();
    if (!range || !validRange(*range)) return Answer::failing(illegalArgument);
    if (attribute == "AXBoundsForRange") return Answer::of(Value::rect(*boundsForRange(*range)));
    const auto start = byteOffset(range->location);
    const auto end = std::max(start, byteOffset(range->location + range->length));
    auto substring = state_.text.substr(start, end - start);
    if (attribute == "AXStringForRange") return Answer::of(Value::string(std::move(substring)));
    AttributedString attributed;
    attributed.runs.push_back(
        AttributedString::Run{std::move(substring), Dictionary{{"AXFont", Value::dictionary(fontDictionary())}}});
    return Answer::of(Value::attributedString(std::move(attributed)));
}

std::optional<ErrorCode> SimulatedTextField::set(SimulatedElement&, std::string_view attribute, const Value& value) {
    if (attribute != valueAttribute && attribute != selectedRangeAttribute) return std::nullopt;
    if (const auto refused = state_.refusedSets.find(attribute); refused != state_.refusedSets.end()) {
        return refused->second;
    }
    if (attribute == valueAttribute) {
        const auto* text = value.asString();
        if (!text) return illegalArgument;
        setText(*text);
        return success;
    }
    const auto range = value.unpackRange();
    if (!range || !validRange(*range)) return illegalArgument;
    selection_ = *range;
    return success;
}

}  // namespace corvaline::ax
