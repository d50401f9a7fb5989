#include "Application/Services/Productivity/ProductivityStatsConfiguration.h"

#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvaline {

double ProductivityStatsConfiguration::acceptedWordCount(std::string_view text) {
    bool inWord = false;
    double count = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        text::DecodedScalar decoded = text::decodeScalar(text, offset);
        offset += decoded.length;
        char32_t scalar = decoded.scalar;
        if (text::isLetter(scalar) || text::isMark(scalar) || text::isNumber(scalar)) {
            if (!inWord) count += 1;
            inWord = true;
        } else if (inWord && (scalar == U'\'' || scalar == U'-' || scalar == U'\u2019')) {
            // Still inside the word.
        } else {
            inWord = false;
        }
    }
    return count;
}

int64_t ProductivityStatsConfiguration::estimatedTimeSavedSeconds(double acceptedWordCount,
                                                                  int64_t timeSavingAcceptedSuggestionCount) {
    if (!(acceptedWordCount > 0) || timeSavingAcceptedSuggestionCount < 1) return 0;
    double seconds = std::round(acceptedWordCount * 60 / estimatedTypingWordsPerMinute);
    // A word count from damaged data could exceed what the result can hold.
    constexpr double limit = 9223372036854775807.0;
    int64_t whole = seconds >= limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(seconds);
    return std::max(whole, timeSavingAcceptedSuggestionCount);
}

int64_t ProductivityStatsConfiguration::estimatedTimeSavedSeconds(std::string_view acceptedText) {
    double words = acceptedWordCount(acceptedText);
    return estimatedTimeSavedSeconds(words, words > 0 ? 1 : 0);
}

}  // namespace corvaline
