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
    baseFrame_ = state_.frame;
    clusters_ = segmented(0, state_.text.size(), 0);
    textReplaced();
    layoutAll();
    const auto length = utf16Length();
    selection_ = state_.selection.value_or(Range{length, 0});
    if (!validRange(selection_)) {
        selection_ = Range{length, 0};
    }
    follow();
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

int64_t SimulatedTextField::utf16Length() const { return utf16Length_; }

void SimulatedTextField::textReplaced() {
    utf16Length_ = clusters_.empty() ? 0 : clusters_.back().location + clusters_.back().length;
}

void SimulatedTextField::setTextMeasure(SimulatedTextMeasure measure) {
    measure_ = std::move(measure);
    widths_.clear();
    measureAll();
    layoutAll();
    follow();
}

void SimulatedTextField::measureAll() {
    for (size_t index = 0; index < clusters_.size(); ++index) {
        auto& cluster = clusters_[index];
        if (cluster.lineBreak) continue;
        const size_t end = index + 1 < clusters_.size() ? clusters_[index + 1].byteOffset : state_.text.size();
        cluster.width = measured(std::string_view(state_.text).substr(cluster.byteOffset, end - cluster.byteOffset));
    }
}

double SimulatedTextField::measured(std::string_view character) {
    if (!measure_) return state_.advance;
    if (const auto known = widths_.find(character); known != widths_.end()) return known->second;
    const double width = measure_(state_.font.name, state_.font.size, character).value_or(state_.advance);
    widths_.emplace(std::string(character), width);
    return width;
}

bool SimulatedTextField::validRange(Range range) const {
    return range.location >= 0 && range.length >= 0 && range.location <= utf16Length() &&
           range.length <= utf16Length() - range.location;
}

std::vector<SimulatedTextField::Cluster> SimulatedTextField::segmented(size_t from, size_t to, int64_t location) {
    std::vector<Cluster> result;
    const std::string_view text = std::string_view(state_.text).substr(from, to - from);
    const auto boundaries = text::graphemeBoundaries(text);
    result.reserve(boundaries.size());
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const auto character = text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
        const auto length = utf16Count(character);
        const bool lineBreak = text::isNewlineCharacter(character);
        result.push_back(Cluster{.location = location,
                                 .length = length,
                                 .byteOffset = from + boundaries[i],
                                 .lineBreak = lineBreak,
                                 .whiteSpace = !lineBreak && text::isWhiteSpaceCharacter(character),
                                 .width = lineBreak ? 0 : measured(character),
                                 .x = 0});
        location += length;
    }
    return result;
}

std::optional<double> SimulatedTextField::effectiveWrapWidth() const {
    if (state_.wrapWidth) {
        if (std::isfinite(*state_.wrapWidth) && *state_.wrapWidth > 0) return state_.wrapWidth;
        return std::nullopt;
    }
    if (state_.kind != SimulatedTextFieldKind::multiLine) return std::nullopt;
    const double width = baseFrame_.size.width - 2 * state_.inset.x;
    return width > 0 ? std::optional(width) : std::nullopt;
}

void SimulatedTextField::layoutAll() {
    lines_.clear();
    relayout(0, clusters_.size(), 0, 0);
}

void SimulatedTextField::relayout(size_t from, size_t changedEnd, std::ptrdiff_t shift, int64_t utf16Shift) {
    std::vector<Line> old = std::move(lines_);
    lines_.clear();
    // Lines that end before the line before the edit keep their breaks: each was decided by
    // characters before the edit.
    size_t startLine = 0;
    if (!old.empty()) {
        const auto holding = std::upper_bound(old.begin(), old.end(), from,
                                              [](size_t cluster, const Line& line) { return cluster < line.endCluster; });
        const size_t line = holding == old.end() ? old.size() - 1 : size_t(holding - old.begin());
        startLine = line > 0 ? line - 1 : 0;
    }
    // A line that holds the edit and starts where nothing after the edit can move its start (the
    // first line, or one after a line break before the edit) is laid out from the edit on: its
    // clusters before the edit were placed exactly as they would be again.
    if (startLine + 1 < old.size() && old[startLine].endCluster <= from &&
        clusters_[old[startLine].endCluster - 1].lineBreak && old[startLine + 1].endCluster > from) {
        ++startLine;
    }
    const bool resumes = startLine < old.size() && (startLine == 0 || clusters_[old[startLine].firstCluster - 1].lineBreak) &&
                         old[startLine].endCluster > from && from <= clusters_.size();
    lines_.assign(old.begin(), old.begin() + std::ptrdiff_t(startLine));
    const auto wrap = effectiveWrapWidth();
    size_t lineStart = startLine < old.size() ? old[startLine].firstCluster : 0;
    // The first cluster after the line's last white space; 0 while the line has none (a break
    // after a space always lies past the line's first cluster).
    size_t breakAfterSpace = 0;
    double width = 0;  // of [lineStart, i)
    // Where the loop below starts, and x of that cluster on its line.
    size_t resumeAt = lineStart;
    if (resumes && from > lineStart) {
        resumeAt = from;
        const auto& before = clusters_[from - 1];
        width = before.x + before.width;
        for (size_t k = from; k > lineStart; --k) {
            if (clusters_[k - 1].whiteSpace) {
                breakAfterSpace = k;
                break;
            }
        }
    }
    const double resumeX = width;
    std::optional<size_t> reused;
    // Ends the line; from a line that starts where an old one did past the edit on, the old
    // lines hold.
    auto endLine = [&](size_t end) {
        lines_.push_back(Line{.firstCluster = lineStart, .endCluster = end});
        lineStart = end;
        breakAfterSpace = 0;
        if (end < changedEnd || old.empty()) return false;
        const auto oldStart = std::ptrdiff_t(end) - shift;
        const auto same = std::lower_bound(old.begin(), old.end(), oldStart,
                                           [](const Line& line, std::ptrdiff_t start) { return std::ptrdiff_t(line.firstCluster) < start; });
        if (same == old.end() || std::ptrdiff_t(same->firstCluster) != oldStart || same == old.begin()) return false;
        reused = size_t(same - old.begin());
        return true;
    };
    auto widthFrom = [&](size_t to) {
        double sum = 0;
        for (size_t k = lineStart; k < to; ++k) sum += clusters_[k].width;
        return sum;
    };
    for (size_t i = resumeAt; i < clusters_.size() && !reused; ++i) {
        const auto& cluster = clusters_[i];
        if (cluster.lineBreak) {
            endLine(i + 1);
            width = 0;
            continue;
        }
        if (cluster.whiteSpace) {
            breakAfterSpace = i + 1;
            width += cluster.width;
            continue;
        }
        if (wrap && i > lineStart && width + cluster.width > *wrap) {
            if (endLine(breakAfterSpace > lineStart ? breakAfterSpace : i)) break;
            width = widthFrom(i);
            // The rest of the word may still be too wide: break it where it no longer fits.
            if (i > lineStart && width + cluster.width > *wrap) {
                if (endLine(i)) break;
                width = 0;
            }
        }
        width += cluster.width;
    }
    const size_t laidOut = lines_.size();
    if (reused) {
        for (size_t index = *reused; index < old.size(); ++index) {
            auto line = old[index];
            line.firstCluster = size_t(std::ptrdiff_t(line.firstCluster) + shift);
            line.endCluster = size_t(std::ptrdiff_t(line.endCluster) + shift);
            line.range.location += utf16Shift;
            lines_.push_back(line);
        }
    } else {
        lines_.push_back(Line{.firstCluster = lineStart, .endCluster = clusters_.size()});
    }
    const auto textLength = utf16Length();
    const size_t last = reused ? laidOut : lines_.size();
    for (size_t index = startLine; index < last; ++index) {
        auto& line = lines_[index];
        const auto start = line.firstCluster < clusters_.size() ? clusters_[line.firstCluster].location : textLength;
        const auto end = line.endCluster < clusters_.size() ? clusters_[line.endCluster].location : textLength;
        line.range = Range{start, end - start};
        const bool resumed = index == startLine && resumeAt > line.firstCluster;
        double x = resumed ? resumeX : 0;
        for (size_t k = resumed ? resumeAt : line.firstCluster; k < line.endCluster; ++k) {
            clusters_[k].x = x;
            x += clusters_[k].width;
        }
    }
}

size_t SimulatedTextField::clusterAt(int64_t index) const {
    return size_t(std::lower_bound(clusters_.begin(), clusters_.end(), index,
                                   [](const Cluster& cluster, int64_t at) { return cluster.location < at; }) -
                  clusters_.begin());
}

size_t SimulatedTextField::lineOfCluster(size_t cluster) const {
    const auto found = std::upper_bound(lines_.begin(), lines_.end(), cluster,
                                        [](size_t at, const Line& line) { return at < line.endCluster; });
    return found == lines_.end() ? lines_.size() - 1 : size_t(found - lines_.begin());
}

double SimulatedTextField::xAt(size_t line, size_t cluster) const {
    const auto& shown = lines_[line];
    if (cluster <= shown.firstCluster || shown.firstCluster >= shown.endCluster) return 0;
    if (cluster < shown.endCluster) return clusters_[cluster].x;
    const auto& last = clusters_[shown.endCluster - 1];
    return last.x + last.width;
}

int64_t SimulatedTextField::column(size_t line, size_t cluster) const {
    const auto& shown = lines_[line];
    size_t end = std::min(std::max(cluster, shown.firstCluster), shown.endCluster);
    if (end > shown.firstCluster && clusters_[end - 1].lineBreak) --end;
    return int64_t(end - shown.firstCluster);
}

size_t SimulatedTextField::byteOffset(int64_t utf16Offset) const {
    const auto cluster = clusterAt(utf16Offset);
    return cluster < clusters_.size() ? clusters_[cluster].byteOffset : state_.text.size();
}

std::vector<Range> SimulatedTextField::lineRanges() const {
    std::vector<Range> ranges;
    ranges.reserve(lines_.size());
    for (const auto& line : lines_) {
        ranges.push_back(line.range);
    }
    return ranges;
}

int64_t SimulatedTextField::lineForIndex(int64_t index) const { return int64_t(lineOfCluster(clusterAt(index))); }

void SimulatedTextField::follow() {
    const double lineHeight = state_.lineHeight;
    const double textHeight = double(lines_.size()) * lineHeight;
    if (state_.kind == SimulatedTextFieldKind::multiLine) {
        const double base = baseFrame_.size.height;
        const double most = std::max(base, state_.maxHeight.value_or(base));
        const double height = std::clamp(textHeight + 2 * state_.inset.y, base, most);
        state_.frame.size.height = height;
        state_.frame.origin.y = state_.growsUpward ? baseFrame_.origin.y + base - height : baseFrame_.origin.y;
    }
    if (state_.kind == SimulatedTextFieldKind::fixed) return;
    const auto caret = clusterAt(selection_.location + selection_.length);
    const auto line = lineOfCluster(caret);
    if (state_.kind == SimulatedTextFieldKind::singleLine) {
        const double view = std::max(0.0, state_.frame.size.width - 2 * state_.inset.x);
        const double x = xAt(line, caret);
        if (x - scroll_.x > view) scroll_.x = x - view;
        if (x < scroll_.x) scroll_.x = x;
        double widest = 0;
        for (size_t index = 0; index < lines_.size(); ++index) widest = std::max(widest, xAt(index, lines_[index].endCluster));
        scroll_.x = std::clamp(scroll_.x, 0.0, std::max(0.0, widest - view));
        return;
    }
    const double view = std::max(lineHeight, state_.frame.size.height - 2 * state_.inset.y);
    const double top = double(line) * lineHeight;
    if (top < scroll_.y) scroll_.y = top;
    if (top + lineHeight - scroll_.y > view) scroll_.y = top + lineHeight - view;
    scroll_.y = std::clamp(scroll_.y, 0.0, std::max(0.0, textHeight - view));
}

std::optional<Rect> SimulatedTextField::boundsForRange(Range range) const {
    if (!validRange(range)) {
        return std::nullopt;
    }
    const auto origin = Point{state_.frame.origin.x + state_.inset.x - scroll_.x,
                              state_.frame.origin.y + state_.inset.y - scroll_.y};
    const auto first = clusterAt(range.location);
    const auto firstLine = lineOfCluster(first);
    const double firstX = xAt(firstLine, first);
    if (range.length == 0) {
        return Rect{{origin.x + firstX, origin.y + static_cast<double>(firstLine) * state_.lineHeight},
                    {0, state_.lineHeight}};
    }
    // The last cluster the range touches decides its last line.
    const auto end = range.location + range.length;
    size_t last = size_t(std::lower_bound(clusters_.begin(), clusters_.end(), end,
                                          [](const Cluster& cluster, int64_t at) { return cluster.location + cluster.length < at; }) -
                         clusters_.begin());
    last = std::min(last, clusters_.size() - 1);
    size_t lastLine = firstLine;
    while (lastLine + 1 < lines_.size() && lines_[lastLine].endCluster <= last) {
        ++lastLine;
    }
    double minX = firstX;
    double maxX = 0;
    for (size_t line = firstLine; line <= lastLine; ++line) {
        const auto startX = line == firstLine ? firstX : 0;
        const auto endCluster = line < lastLine ? lines_[line].endCluster : std::min(last + 1, lines_[line].endCluster);
        minX = std::min(minX, startX);
        maxX = std::max(maxX, xAt(line, endCluster));
    }
    maxX = std::max(maxX, minX);
    return Rect{{origin.x + minX, origin.y + static_cast<double>(firstLine) * state_.lineHeight},
                {maxX - minX, static_cast<double>(lastLine - firstLine + 1) * state_.lineHeight}};
}

int64_t SimulatedTextField::indexNearest(Point point) const {
    const double top = state_.frame.origin.y + state_.inset.y - scroll_.y;
    const double row = std::floor((point.y - top) / state_.lineHeight);
    const auto line = size_t(std::clamp(row, 0.0, double(lines_.size() - 1)));
    const auto& shown = lines_[line];
    // The line's caret positions: before each of its characters, and the text's end on the last
    // line (a soft break's position belongs to the line after it).
    const size_t last = line + 1 == lines_.size() ? shown.endCluster : std::max(shown.firstCluster, shown.endCluster - 1);
    const double x = point.x - (state_.frame.origin.x + state_.inset.x - scroll_.x);
    size_t best = shown.firstCluster;
    for (size_t lower = shown.firstCluster, upper = last; lower <= upper;) {
        // The positions' offsets grow along the line: halve towards the one nearest `x`.
        const size_t middle = lower + (upper - lower) / 2;
        if (std::abs(xAt(line, middle) - x) < std::abs(xAt(line, best) - x) ||
            (std::abs(xAt(line, middle) - x) == std::abs(xAt(line, best) - x) && middle < best)) {
            best = middle;
        }
        if (xAt(line, middle) < x) {
            lower = middle + 1;
        } else {
            if (middle == 0) break;
            upper = middle - 1;
        }
    }
    return best < clusters_.size() ? clusters_[best].location : utf16Length();
}

std::vector<SimulatedTextField::ShownRun> SimulatedTextField::shownRuns() const {
    std::vector<ShownRun> runs;
    const auto& frame = state_.frame;
    const auto origin = Point{frame.origin.x + state_.inset.x - scroll_.x, frame.origin.y + state_.inset.y - scroll_.y};
    const double lineHeight = state_.lineHeight;
    const auto selectionEnd = selection_.location + selection_.length;
    const double above = (frame.origin.y - origin.y) / lineHeight;
    size_t line = above > 0 ? size_t(std::floor(above)) : 0;
    for (; line < lines_.size(); ++line) {
        const double top = origin.y + double(line) * lineHeight;
        if (top >= frame.origin.y + frame.size.height) break;
        if (top + lineHeight <= frame.origin.y) continue;
        const auto& shown = lines_[line];
        // The first character that reaches into the frame, then those that start inside it.
        const double left = frame.origin.x - origin.x;
        size_t index = size_t(std::lower_bound(clusters_.begin() + std::ptrdiff_t(shown.firstCluster),
                                               clusters_.begin() + std::ptrdiff_t(shown.endCluster), left,
                                               [](const Cluster& cluster, double at) { return cluster.x + cluster.width <= at; }) -
                              clusters_.begin());
        const double right = frame.origin.x + frame.size.width - origin.x;
        while (index < shown.endCluster) {
            const auto& start = clusters_[index];
            if (start.lineBreak || start.x >= right) break;
            const bool selected = start.location >= selection_.location && start.location + start.length <= selectionEnd;
            size_t end = index;
            while (end < shown.endCluster && !clusters_[end].lineBreak && clusters_[end].x < right) {
                const auto& cluster = clusters_[end];
                if ((cluster.location >= selection_.location && cluster.location + cluster.length <= selectionEnd) != selected) break;
                ++end;
            }
            const auto& lastShown = clusters_[end - 1];
            const size_t byteEnd = end < clusters_.size() ? clusters_[end].byteOffset : state_.text.size();
            runs.push_back(ShownRun{
                .range = Range{start.location, lastShown.location + lastShown.length - start.location},
                .text = std::string_view(state_.text).substr(start.byteOffset, byteEnd - start.byteOffset),
                .bounds = Rect{{origin.x + start.x, top}, {lastShown.x + lastShown.width - start.x, lineHeight}},
                .selected = selected});
            index = end;
        }
    }
    return runs;
}

// --- Edits ---

void SimulatedTextField::replace(Range range, std::string_view replacement) {
    const auto valid = text::repairingInvalidUTF8(replacement);
    const size_t count = clusters_.size();
    const size_t first = clusterAt(range.location);
    const size_t after = std::max(first, clusterAt(range.location + range.length));
    const size_t oldSize = state_.text.size();
    const size_t start = first < count ? clusters_[first].byteOffset : oldSize;
    const size_t end = after < count ? clusters_[after].byteOffset : oldSize;
    const int64_t startLocation = first < count ? clusters_[first].location : utf16Length();
    const int64_t endLocation = after < count ? clusters_[after].location : utf16Length();
    state_.text.replace(start, end - start, valid);
    const auto byteShift = std::ptrdiff_t(valid.size()) - std::ptrdiff_t(end - start);
    const auto utf16Shift = utf16Count(valid) - (endLocation - startLocation);
    // The characters around the edit are segmented again, from the boundary before the
    // character before it (which the edit cannot move) until an old boundary after it holds
    // again, seen with a character past it.
    const size_t from = first > 0 ? first - 1 : 0;
    const size_t segmentStart = from < count ? clusters_[from].byteOffset : 0;
    const int64_t location = from < count ? clusters_[from].location : 0;
    const auto shifted = [&](size_t cluster) {
        return cluster < count ? size_t(std::ptrdiff_t(clusters_[cluster].byteOffset) + byteShift) : state_.text.size();
    };
    size_t kept = std::min(after + 1, count);
    std::vector<Cluster> fresh;
    for (;;) {
        const size_t boundary = shifted(kept);
        const size_t window = shifted(std::min(kept + 1, count));
        fresh = segmented(segmentStart, window, location);
        if (kept >= count) break;
        if (std::any_of(fresh.begin(), fresh.end(), [&](const Cluster& cluster) { return cluster.byteOffset == boundary; })) {
            std::erase_if(fresh, [&](const Cluster& cluster) { return cluster.byteOffset >= boundary; });
            break;
        }
        kept = std::min(count, kept + (kept - after) + 1);
    }
    for (size_t index = kept; index < count; ++index) {
        clusters_[index].byteOffset = size_t(std::ptrdiff_t(clusters_[index].byteOffset) + byteShift);
        clusters_[index].location += utf16Shift;
    }
    const auto freshCount = fresh.size();
    clusters_.erase(clusters_.begin() + std::ptrdiff_t(from), clusters_.begin() + std::ptrdiff_t(kept));
    clusters_.insert(clusters_.begin() + std::ptrdiff_t(from), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
    textReplaced();
    relayout(from, from + freshCount, std::ptrdiff_t(freshCount) - std::ptrdiff_t(kept - from), utf16Shift);
    selection_ = Range{startLocation + utf16Count(valid), 0};
    follow();
}

void SimulatedTextField::replaceSelection(std::string_view text) { replace(selection_, text); }

void SimulatedTextField::deleteBackward() {
    if (selection_.length > 0) {
        replace(selection_, "");
        return;
    }
    const auto at = clusterAt(selection_.location);
    if (at == 0) return;
    const auto& previous = clusters_[at - 1];
    replace(Range{previous.location, selection_.location - previous.location}, "");
}

void SimulatedTextField::deleteForward() {
    if (selection_.length > 0) {
        replace(selection_, "");
        return;
    }
    const auto at = clusterAt(selection_.location);
    if (at >= clusters_.size()) return;
    const auto& next = clusters_[at];
    replace(Range{selection_.location, next.location + next.length - selection_.location}, "");
}

void SimulatedTextField::moveLeft() {
    if (selection_.length > 0) {
        selection_.length = 0;
    } else {
        const auto at = clusterAt(selection_.location);
        selection_ = Range{at > 0 ? clusters_[at - 1].location : 0, 0};
    }
    follow();
}

void SimulatedTextField::moveRight() {
    if (selection_.length > 0) {
        selection_ = Range{selection_.location + selection_.length, 0};
    } else {
        const auto at = clusterAt(selection_.location);
        if (at < clusters_.size()) selection_ = Range{clusters_[at].location + clusters_[at].length, 0};
    }
    follow();
}

// The caret on line `target` nearest the `column`th character of the line it comes from.
size_t SimulatedTextField::moveVertically(size_t, int64_t column, size_t targetLine) const {
    const auto& target = lines_[targetLine];
    int64_t index = target.range.location;
    for (size_t i = target.firstCluster; i < target.endCluster && i - target.firstCluster < size_t(column); ++i) {
        if (clusters_[i].lineBreak) break;
        index = clusters_[i].location + clusters_[i].length;
    }
    // The end of a soft-wrapped line is the start of the next one: stay on this line.
    if (target.endCluster < clusters_.size() && index == target.range.location + target.range.length &&
        target.endCluster > target.firstCluster && !clusters_[target.endCluster - 1].lineBreak) {
        index = clusters_[target.endCluster - 1].location;
    }
    return size_t(index);
}

void SimulatedTextField::moveUp() {
    const auto at = clusterAt(selection_.location);
    const auto line = lineOfCluster(at);
    if (line == 0) {
        selection_ = Range{0, 0};
    } else {
        selection_ = Range{int64_t(moveVertically(line, column(line, at), line - 1)), 0};
    }
    follow();
}

void SimulatedTextField::moveDown() {
    const auto at = clusterAt(selection_.location + selection_.length);
    const auto line = lineOfCluster(at);
    if (line + 1 >= lines_.size()) {
        selection_ = Range{utf16Length(), 0};
    } else {
        selection_ = Range{int64_t(moveVertically(line, column(line, at), line + 1)), 0};
    }
    follow();
}

void SimulatedTextField::selectAll() {
    selection_ = Range{0, utf16Length()};
    follow();
}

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
    text = text::repairingInvalidUTF8(text);
    // The same text with another selection (a press that moves the caret) lays nothing out.
    if (text != state_.text) {
        state_.text = std::move(text);
        clusters_ = segmented(0, state_.text.size(), 0);
        textReplaced();
        layoutAll();
    }
    const auto length = utf16Length();
    selection_ = selection.value_or(Range{length, 0});
    if (!validRange(selection_)) {
        selection_ = Range{std::clamp<int64_t>(selection_.location, 0, length), 0};
    }
    follow();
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
    if (attribute == "AXVisibleCharacterRange") {
        if (state_.kind == SimulatedTextFieldKind::fixed) return Answer::of(Value::range(Range{0, utf16Length()}));
        const auto shown = shownRuns();
        if (shown.empty()) return Answer::of(Value::range(Range{selection_.location, 0}));
        const auto start = shown.front().range.location;
        return Answer::of(Value::range(Range{start, shown.back().range.location + shown.back().range.length - start}));
    }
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
    follow();
    return success;
}

}  // namespace corvaline::ax
