#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyleReader.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsToolbarNumbers.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

bool GoogleDocsChromeToolbarTextStyleReader::fontIsAvailable(std::string_view fontName, double pointSize) {
    return desktop::Font::named(fontName, pointSize).has_value();
}

GoogleDocsChromeToolbarTextStyleRead GoogleDocsChromeToolbarTextStyleReader::read(
    const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    using Reason = GoogleDocsChromeToolbarTextStyleRejectionReason;
    GoogleDocsChromeToolbarTextStyleRead result;
    const auto reject = [&](Reason reason) {
        result.rejectionReason = reason;
        return result;
    };
    if (!candidate.fontFamilyElement) return reject(Reason::missingFontFamilyControl);
    if (!candidate.fontSizeElement) return reject(Reason::missingFontSizeControl);
    if (!candidate.zoomElement) return reject(Reason::missingDocsZoomControl);
    if (!candidate.boldElement) return reject(Reason::missingBoldControl);
    if (!candidate.italicElement) return reject(Reason::missingItalicControl);
    if (!candidate.underlineElement) return reject(Reason::missingUnderlineControl);

    result.fontName = selectedFontName(*candidate.fontFamilyElement, reader, 0);
    if (!result.fontName) return reject(Reason::missingSelectedFontFamily);
    result.documentPointSize = numericValue(*candidate.fontSizeElement, false, reader, 0);
    if (!result.documentPointSize) return reject(Reason::unreadableFontSize);
    result.docsZoomPercent = numericValue(*candidate.zoomElement, true, reader, 0);
    if (!result.docsZoomPercent) return reject(Reason::unreadableDocsZoom);
    const double size = *result.documentPointSize;
    const double zoomScale = *result.docsZoomPercent / 100;
    if (!(std::isfinite(size) && size > 0) || !(std::isfinite(zoomScale) && zoomScale > 0)) {
        return reject(Reason::invalidToolbarNumericValue);
    }
    const auto isBold = reader.boolAttribute("AXValue", *candidate.boldElement, readTimeout);
    if (!isBold) return reject(Reason::unreadableInlineStyle);
    const auto isItalic = reader.boolAttribute("AXValue", *candidate.italicElement, readTimeout);
    if (!isItalic) return reject(Reason::unreadableInlineStyle);
    const auto isUnderlined = reader.boolAttribute("AXValue", *candidate.underlineElement, readTimeout);
    if (!isUnderlined) return reject(Reason::unreadableInlineStyle);

    result.isBold = isBold;
    result.isItalic = isItalic;
    result.isUnderlined = isUnderlined;
    result.style = GoogleDocsChromeToolbarTextStyle{
        .fontName = *result.fontName,
        .documentPointSize = size,
        .docsZoomScale = zoomScale,
        .isBold = *isBold,
        .isItalic = *isItalic,
        .isUnderlined = *isUnderlined,
    };
    // The one rejection that still carries the complete style.
    if (!fontIsAvailable(*result.fontName, size)) result.rejectionReason = Reason::fontUnavailableToAppKit;
    return result;
}

std::optional<std::string> GoogleDocsChromeToolbarTextStyleReader::selectedFontName(
    const AXUIElement& element, const AXReading<AXUIElement>& reader, int depth) {
    if (depth > deepestDepth) return std::nullopt;
    const auto role = reader.stringAttributeResult("AXRole", element, readTimeout).availableValue();
    if (role == std::optional<std::string>("AXMenuItem") &&
        reader.boolAttribute("AXSelected", element, readTimeout) == true) {
        for (const std::string_view attribute : {"AXValue", "AXTitle"}) {
            const auto text = reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
            if (!text) continue;
            const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*text);
            if (!trimmed.empty()) return std::string(trimmed);
        }
    }
    const auto children = reader.childrenResult(element, readTimeout).availableValue();
    if (!children) return std::nullopt;
    const std::size_t count = std::min(children->size(), childLimit);
    for (std::size_t index = 0; index < count; ++index) {
        if (auto found = selectedFontName((*children)[index], reader, depth + 1)) return found;
    }
    return std::nullopt;
}

std::optional<double> GoogleDocsChromeToolbarTextStyleReader::numericValue(const AXUIElement& element,
                                                                           bool requiresPercent,
                                                                           const AXReading<AXUIElement>& reader,
                                                                           int depth) {
    if (depth > deepestDepth) return std::nullopt;
    for (const std::string_view attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        const auto text = reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
        if (!text) continue;
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*text);
        if (requiresPercent && trimmed.find('%') == std::string_view::npos) continue;
        if (const auto value = GoogleDocsToolbarNumbers::firstPositiveRun(trimmed)) return value;
    }
    const auto children = reader.childrenResult(element, readTimeout).availableValue();
    if (!children) return std::nullopt;
    const std::size_t count = std::min(children->size(), childLimit);
    for (std::size_t index = 0; index < count; ++index) {
        if (const auto found = numericValue((*children)[index], requiresPercent, reader, depth + 1)) return found;
    }
    return std::nullopt;
}

}  // namespace corvaline
