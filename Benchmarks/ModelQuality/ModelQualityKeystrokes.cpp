#include "Benchmarks/ModelQuality/ModelQualityKeystrokes.h"

#include <algorithm>
#include <cctype>

namespace corvaline::model_quality {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

// The length of the UTF-8 character that starts at `at`.
size_t characterLength(const std::string& text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

}  // namespace

const char* name(TypingPoint point) {
    switch (point) {
        case TypingPoint::afterSpace: return "after space";
        case TypingPoint::shortStem: return "1-2 letters";
        case TypingPoint::longStem: return "3+ letters";
        case TypingPoint::other: return "other";
    }
    return "";
}

TypingPoint typingPoint(const std::string& draft) {
    if (draft.empty() || isSpace(draft.back())) return TypingPoint::afterSpace;
    size_t letters = 0;
    while (letters < draft.size() && isLetterOrDigit(draft[draft.size() - 1 - letters])) ++letters;
    if (letters == 0) return TypingPoint::other;
    return letters <= 2 ? TypingPoint::shortStem : TypingPoint::longStem;
}

std::string firstAcceptanceUnit(const std::string& suggestion) {
    size_t index = 0;
    while (index < suggestion.size() && isSpace(suggestion[index])) ++index;
    if (index == suggestion.size()) return {};
    const auto at = [&](size_t i) { return i < suggestion.size() ? suggestion[i] : '\0'; };
    const bool wordStart = isLetterOrDigit(at(index)) || (at(index) == '\'' && isLetter(at(index + 1)));
    if (!wordStart) return suggestion.substr(0, index + characterLength(suggestion, index));
    size_t end = index + 1;
    while (end < suggestion.size()) {
        const char c = suggestion[end];
        const bool continues = isLetterOrDigit(c) || (c == '\'' && isLetter(at(end + 1))) ||
                               ((c == '-' || c == '_') && isLetterOrDigit(suggestion[end - 1]) && isLetterOrDigit(at(end + 1)));
        if (!continues) break;
        ++end;
    }
    return suggestion.substr(0, end);
}

double KeystrokeTally::latencyQuantileMs(double quantile) const {
    if (latencyMs.empty()) return 0;
    std::vector<double> sorted = latencyMs;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(quantile * static_cast<double>(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    return sorted[at];
}

void KeystrokeTally::add(const KeystrokeTally& other) {
    texts += other.texts;
    characters += other.characters;
    keys += other.keys;
    tabs += other.tabs;
    requests += other.requests;
    shown += other.shown;
    right += other.right;
    for (int i = 0; i < typingPointCount; ++i) {
        shownAt[i] += other.shownAt[i];
        rightAt[i] += other.rightAt[i];
    }
    latencyMs.insert(latencyMs.end(), other.latencyMs.begin(), other.latencyMs.end());
}

KeystrokeTally typeText(const TypedText& text, const std::string& scope, const Suggest& suggest) {
    KeystrokeTally tally;
    tally.texts = 1;
    const std::string& typed = text.text;
    for (size_t at = 0; at < typed.size(); at += characterLength(typed, at)) ++tally.characters;
    size_t position = 0;
    while (position < typed.size()) {
        position += characterLength(typed, position);
        ++tally.keys;
        // After each key, and after each Tab, the engine is asked again.
        while (position < typed.size()) {
            const std::string draft = typed.substr(0, position);
            double latency = 0;
            const std::string unit = firstAcceptanceUnit(suggest(text.promptPrefix + draft, draft, scope, latency));
            ++tally.requests;
            tally.latencyMs.push_back(latency);
            if (unit.empty()) break;
            const int point = static_cast<int>(typingPoint(draft));
            ++tally.shown;
            ++tally.shownAt[point];
            if (typed.compare(position, unit.size(), unit) != 0) break;
            ++tally.right;
            ++tally.rightAt[point];
            ++tally.keys;
            ++tally.tabs;
            position += unit.size();
        }
    }
    return tally;
}

}  // namespace corvaline::model_quality
