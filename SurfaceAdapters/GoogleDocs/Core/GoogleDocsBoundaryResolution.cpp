#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"

namespace corvaline {

bool GoogleDocsBoundaryResolution::isAuthorizedTerminalMarker(const GoogleDocsSelectionResolution& selection,
                                                              std::string_view rawAXDocumentText,
                                                              GoogleDocsDocumentTextSource documentTextSource) {
    const auto* proof = selection.terminalBoundaryRead.provenProof();
    if (!proof || documentTextSource != GoogleDocsDocumentTextSource::documentTextArea) return false;
    const auto semantic = selection.semanticSelectedRange;
    return semantic == proof->semanticSelectedRange &&
           GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(proof->markerIdentifier, semantic.location,
                                                               proof->rawDocumentUTF16Length, rawAXDocumentText);
}

bool GoogleDocsBoundaryResolution::isVisibleScalar(char32_t scalar) {
    return !text::isWhiteSpace(scalar) && scalar != U'\u00A0' && scalar != U'\u200B' && scalar != U'\uFEFF';
}

bool GoogleDocsBoundaryResolution::hasNoVisibleTextAfter(int64_t location, std::string_view text) {
    if (location < 0) return false;
    const auto units = text::toUTF16(text);
    const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    for (auto index = static_cast<std::size_t>(location); index < units.size(); ++index) {
        const char16_t unit = units[index];
        if (isLow(unit)) return false;
        if (isHigh(unit)) {
            if (index + 1 == units.size() || !isLow(units[index + 1])) return false;
            const char32_t scalar = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[index + 1]) - 0xDC00);
            if (isVisibleScalar(scalar)) return false;
            ++index;
            continue;
        }
        if (isVisibleScalar(unit)) return false;
    }
    return true;
}

}  // namespace corvaline
