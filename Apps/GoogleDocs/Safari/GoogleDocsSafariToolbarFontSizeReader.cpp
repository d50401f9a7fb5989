#include "Apps/GoogleDocs/Safari/GoogleDocsSafariToolbarFontSizeReader.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsToolbarNumbers.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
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

std::optional<double> GoogleDocsSafariToolbarFontSizeReader::fontSize(const AXUIElement& element,
                                                                      const AXReading<AXUIElement>& reader, int depth) {
    if (depth > deepestDepth) return std::nullopt;
    for (const std::string_view attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        const auto text = reader.stringAttribute(attribute, element, readTimeout);
        if (!text) continue;
        if (const auto size = parseFontSize(*text)) return size;
    }
    const auto children = reader.children(element, readTimeout);
    if (!children) return std::nullopt;
    const std::size_t count = std::min(children->size(), childLimit);
    for (std::size_t index = 0; index < count; ++index) {
        if (const auto size = fontSize((*children)[index], reader, depth + 1)) return size;
    }
    return std::nullopt;
}

}  // namespace corvaline
