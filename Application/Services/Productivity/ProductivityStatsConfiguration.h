#pragma once

#include <cstdint>
#include <string_view>

namespace corvaline {

// What an accepted suggestion is worth in words and typing time.
class ProductivityStatsConfiguration final {
public:
    ProductivityStatsConfiguration() = delete;

    static constexpr double estimatedTypingWordsPerMinute = 30;
    // The words credited to one accepted suggestion whose text is unknown (version-1 records).
    static constexpr double fallbackAcceptedSuggestionWordCount = 1;
    static constexpr double fallbackTimeSavedPerAcceptedSuggestionSeconds = 2;
    // Daily buckets are kept for this many days before today.
    static constexpr int64_t retainedDailyBucketCount = 370;

    // Words: runs of letters, marks and numbers, where an apostrophe, a hyphen-minus or a right
    // single quotation mark inside a word keeps it going ("don’t", "well-known", "e-mail's").
    static double acceptedWordCount(std::string_view text);
    // Two seconds a word, rounded half away from zero, at least one second per time-saving
    // acceptance; 0 without words (or with a word count that is not a number) or acceptances.
    static int64_t estimatedTimeSavedSeconds(double acceptedWordCount, int64_t timeSavingAcceptedSuggestionCount);
    static int64_t estimatedTimeSavedSeconds(std::string_view acceptedText);
};

}  // namespace corvaline
