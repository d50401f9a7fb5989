#include "Benchmarks/ModelQuality/ModelQualityKeystrokes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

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

std::string oneLine(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\\n") : std::string(1, c);
    return result;
}

}  // namespace

const char* name(TypingPoint point) {
    switch (point) {
        case TypingPoint::afterSpace: return "after space";
        case TypingPoint::oneLetter: return "1 letter";
        case TypingPoint::twoLetters: return "2";
        case TypingPoint::threeLetters: return "3";
        case TypingPoint::fourLetters: return "4+";
        case TypingPoint::other: return "other";
        case TypingPoint::afterTab: return "rest after Tab";
    }
    return "";
}

TypingPoint typingPoint(const std::string& draft) {
    if (draft.empty() || isSpace(draft.back())) return TypingPoint::afterSpace;
    size_t letters = 0;
    while (letters < draft.size() && isLetterOrDigit(draft[draft.size() - 1 - letters])) ++letters;
    if (letters == 0) return TypingPoint::other;
    if (letters <= 3) return static_cast<TypingPoint>(static_cast<int>(TypingPoint::oneLetter) + letters - 1);
    return TypingPoint::fourLetters;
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
    firstLatencyMs.insert(firstLatencyMs.end(), other.firstLatencyMs.begin(), other.firstLatencyMs.end());
}

namespace {

void showMissed(const TypedText& text, const std::string& scope, size_t position, const Suggest& unbarred) {
    const std::string& typed = text.text;
    const std::string draft = typed.substr(0, position);
    double latency = 0;
    const std::string unit = firstAcceptanceUnit(unbarred(text.promptPrefix + draft, draft, scope + "-unbarred", latency));
    if (unit.empty()) return;
    const size_t from = position > 30 ? position - 30 : 0;
    std::fprintf(stderr, "%s %s %s | ...%s [%s] instead of [%s]\n",
                 typed.compare(position, unit.size(), unit) == 0 ? "missed" : "held back", text.kind.c_str(),
                 name(typingPoint(draft)), draft.substr(from).c_str(), unit.c_str(), typed.substr(position, 12).c_str());
}

}  // namespace

KeystrokeTally typeText(const TypedText& text, const std::string& scope, const Suggest& suggest, const Suggest* unbarred) {
    KeystrokeTally tally;
    tally.texts = 1;
    const std::string& typed = text.text;
    for (size_t at = 0; at < typed.size(); at += characterLength(typed, at)) ++tally.characters;
    auto ask = [&](size_t position) {
        const std::string draft = typed.substr(0, position);
        double latency = 0;
        std::string shown = suggest(text.promptPrefix + draft, draft, scope, latency);
        if (tally.requests++ == 0) tally.firstLatencyMs.push_back(latency);
        tally.latencyMs.push_back(latency);
        return shown;
    };
    size_t position = 0;
    while (position < typed.size()) {
        position += characterLength(typed, position);
        ++tally.keys;
        if (position == typed.size()) break;
        // After each key the engine is asked; after a Tab the rest of the suggestion stays shown,
        // and the engine is asked again once nothing of it is left.
        std::string ghost = ask(position);
        bool remnant = false;
        while (position < typed.size()) {
            const std::string unit = firstAcceptanceUnit(ghost);
            if (unit.empty()) {
                if (unbarred && !remnant) showMissed(text, scope, position, *unbarred);
                break;
            }
            const int point = static_cast<int>(remnant ? TypingPoint::afterTab : typingPoint(typed.substr(0, position)));
            ++tally.shown;
            ++tally.shownAt[point];
            // CORVALINE_QUALITY_SHOW_WRONG=1 prints every wrong suggestion with what came instead,
            // =all the right ones too: one line each, with the text's scope and line breaks as "\n".
            static const char* const show = std::getenv("CORVALINE_QUALITY_SHOW_WRONG");
            const bool wrong = typed.compare(position, unit.size(), unit) != 0;
            if (show && (wrong || std::string_view(show) == "all")) {
                const size_t from = position > 30 ? position - 30 : 0;
                std::fprintf(stderr, "%s %s %s | ...%s [%s] %s [%s]\n", wrong ? "wrong" : "right", scope.c_str(),
                             name(static_cast<TypingPoint>(point)), oneLine(typed.substr(from, position - from)).c_str(),
                             oneLine(unit).c_str(), wrong ? "instead of" : "then", oneLine(typed.substr(position, 12)).c_str());
            }
            if (wrong) break;
            ++tally.right;
            ++tally.rightAt[point];
            ++tally.keys;
            ++tally.tabs;
            position += unit.size();
            if (position == typed.size()) break;
            ghost.erase(0, unit.size());
            remnant = !firstAcceptanceUnit(ghost).empty();
            if (!remnant) ghost = ask(position);
        }
    }
    return tally;
}

}  // namespace corvaline::model_quality
