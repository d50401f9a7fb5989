#include "SurfaceAdapters/GoogleDocs/Safari/GoogleDocsSafariToolbarFontSizeReader.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsToolbarNumbers.h"

#include <string>

namespace corvaline {

std::optional<double> GoogleDocsSafariToolbarFontSizeReader::parseFontSize(std::string_view text) {
    const std::string_view trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (const auto size = positiveFontSize(trimmed)) return size;
    if (text::lowercased(trimmed).find("font size") == std::string::npos) return std::nullopt;
    return GoogleDocsToolbarNumbers::firstPositiveRun(trimmed);
}

std::optional<double> GoogleDocsSafariToolbarFontSizeReader::positiveFontSize(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Only numbers and points: no sign, exponent or white space.
    if (GoogleDocsToolbarNumbers::numericRuns(text) != std::vector<std::string>{std::string(text)}) return std::nullopt;
    return GoogleDocsToolbarNumbers::positiveDecimal(text);
}

}  // namespace corvaline
