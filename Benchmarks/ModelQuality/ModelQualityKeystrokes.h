#pragma once

// A person types each text key by key and the engine is asked after every key. When the first
// acceptance unit of what it shows is exactly what the person types next, the person presses Tab
// and that unit is typed at once, the rest of the suggestion still shown (as the ghost text keeps
// it); otherwise they type the next character themselves.

#include <functional>
#include <string>
#include <vector>

#include "Benchmarks/ModelQuality/ModelQualityTexts.h"

namespace corvaline::model_quality {

// The first acceptance unit of a suggestion: its leading white space, then one word (letters and
// digits, an apostrophe or a hyphen between them) or one character; empty when nothing is shown.
std::string firstAcceptanceUnit(const std::string& suggestion);

// Where the person is when a suggestion is shown: right after white space, one, two, three or
// more letters into a word, after other punctuation, or after a Tab with the rest of the
// suggestion still shown.
enum class TypingPoint { afterSpace,
                         oneLetter,
                         twoLetters,
                         threeLetters,
                         fourLetters,
                         other,
                         afterTab };
constexpr int typingPointCount = 7;
const char* name(TypingPoint point);
TypingPoint typingPoint(const std::string& draft);

struct KeystrokeTally {
    int64_t texts = 0;
    int64_t characters = 0;
    int64_t keys = 0;
    int64_t tabs = 0;
    int64_t requests = 0;
    int64_t shown = 0;
    int64_t right = 0;
    int64_t shownAt[typingPointCount] = {};
    int64_t rightAt[typingPointCount] = {};
    std::vector<double> latencyMs;
    // Of each text's first request: its surface was just focused, and nothing of it is cached.
    std::vector<double> firstLatencyMs;

    double savings() const { return characters ? 1.0 - static_cast<double>(keys) / static_cast<double>(characters) : 0; }
    // Of the keystrokes (keys and Tabs) after which a suggestion was shown.
    double shownShare() const { return keys ? static_cast<double>(shown) / static_cast<double>(keys) : 0; }
    double precision() const { return shown ? static_cast<double>(right) / static_cast<double>(shown) : 0; }
    double wrongPer100Characters() const {
        return characters ? 100.0 * static_cast<double>(shown - right) / static_cast<double>(characters) : 0;
    }
    double latencyQuantileMs(double quantile) const;
    void add(const KeystrokeTally& other);
};

// What the engine shows for a prompt that ends in the person's text so far; `latencyMs` is set to
// the time the request took.
using Suggest = std::function<std::string(const std::string& prompt, const std::string& draft, const std::string& scope,
                                          double& latencyMs)>;

// With `unbarred` (the same engine without its bars) each keystroke where nothing was shown is asked
// of it too, and CORVALINE_QUALITY_SHOW_MISSED=1 prints what it would have shown there: "missed"
// where that was right (the keys the bars gave up), "held back" where it was wrong.
KeystrokeTally typeText(const TypedText& text, const std::string& scope, const Suggest& suggest,
                        const Suggest* unbarred = nullptr);

}  // namespace corvaline::model_quality
