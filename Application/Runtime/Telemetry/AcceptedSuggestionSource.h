#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// How the Tab that caused an acceptance reached the runtime.
enum class AcceptedSuggestionSource {
    capturedTab,     // captured by the Tab capture gate while a suggestion was visible
    bufferedRepeat,  // held while an earlier acceptance was still being typed, then accepted as a repeat
};

// "capturedTab", "bufferedRepeat".
constexpr std::string_view name(AcceptedSuggestionSource source) {
    switch (source) {
        case AcceptedSuggestionSource::capturedTab: return "capturedTab";
        case AcceptedSuggestionSource::bufferedRepeat: return "bufferedRepeat";
    }
    return "capturedTab";
}
constexpr std::string_view rawValue(AcceptedSuggestionSource source) { return name(source); }

// Exactly the two raw values; any other text, in any other case, has no source.
constexpr std::optional<AcceptedSuggestionSource> acceptedSuggestionSource(std::string_view rawValue) {
    if (rawValue == "capturedTab") return AcceptedSuggestionSource::capturedTab;
    if (rawValue == "bufferedRepeat") return AcceptedSuggestionSource::bufferedRepeat;
    return std::nullopt;
}

}  // namespace corvaline
