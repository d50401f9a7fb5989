#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsToolbarNumbers.h"

#include "Platform/Core/UnicodeText.h"

#include <charconv>
#include <cmath>

namespace corvaline {

std::vector<std::string> GoogleDocsToolbarNumbers::numericRuns(std::string_view text) {
    std::vector<std::string> runs;
    std::string run;
    for (const auto character : text::graphemes(text)) {
        const auto scalar = text::decodeScalar(character, 0).scalar;
        if (character == "." || text::isNumber(scalar)) {
            run += character;
        } else if (!run.empty()) {
            runs.push_back(std::move(run));
            run.clear();
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

std::optional<double> GoogleDocsToolbarNumbers::positiveDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
    return value;
}

std::optional<double> GoogleDocsToolbarNumbers::firstPositiveRun(std::string_view text) {
    for (const auto& run : numericRuns(text)) {
        if (const auto value = positiveDecimal(run)) return value;
    }
    return std::nullopt;
}

}  // namespace corvaline
