#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSafariBoundaryResolver.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsComposeCurrentness.h"

namespace corvaline {

using Resolver = GoogleDocsSafariBoundaryResolver;

namespace {

bool liesInside(int64_t location, std::string_view text) {
    return location >= 0 && static_cast<uint64_t>(location) < text::utf16Length(text);
}

}  // namespace

GoogleDocsBoundaryResolution Resolver::resolve(const Candidate&, const GoogleDocsSelectionResolution& selection,
                                               std::string_view rawAXDocumentText,
                                               GoogleDocsDocumentTextSource documentTextSource,
                                               bool allowsMissingDocumentText, const std::optional<SuggestionPlacement>&,
                                               const AXReading<AXUIElement>&) {
    const auto semantic = selection.semanticSelectedRange;
    const auto textKind = [&] {
        return GoogleDocsComposeBoundaryKind{
            GoogleDocsComposeCurrentness::textBoundaryKind(rawAXDocumentText, semantic, allowsMissingDocumentText)};
    };
    if (documentTextSource != GoogleDocsDocumentTextSource::documentTextArea) return {.boundaryKind = textKind()};
    const bool authorized =
        GoogleDocsBoundaryResolution::isAuthorizedTerminalMarker(selection, rawAXDocumentText, documentTextSource);
    if (semantic.isCaret() && liesInside(semantic.location, rawAXDocumentText)) {
        // Safari's text area may keep trailing blanks after the caret that the page does not show.
        const bool atEnd = authorized || GoogleDocsBoundaryResolution::hasNoVisibleTextAfter(semantic.location, rawAXDocumentText);
        return {.boundaryKind = atEnd ? GoogleDocsComposeBoundaryKind::hardTextEnd : textKind()};
    }
    return {.boundaryKind = authorized ? GoogleDocsComposeBoundaryKind::hardTextEnd : textKind()};
}

GoogleDocsBoundaryResolution Resolver::boundaryResolution(const Candidate& candidate,
                                                          const GoogleDocsSelectionResolution& selection,
                                                          const GoogleDocsDraftRead& draftRead,
                                                          const GoogleDocsPlacementRead&,
                                                          const AXReading<AXUIElement>& reader) const {
    const bool allows = draftRead.source == GoogleDocsDraftSource::inputBuffer && !draftRead.inputBuffer.empty();
    return resolve(candidate, selection, draftRead.rawAXDocumentText, draftRead.documentTextSource, allows,
                   std::nullopt, reader);
}

GoogleDocsBoundaryResolution Resolver::readinessBoundaryResolution(const Candidate& candidate,
                                                                   const GoogleDocsSelectionResolution& selection,
                                                                   const GoogleDocsReadableDocumentText& readableText,
                                                                   const std::optional<SuggestionPlacement>&,
                                                                   const AXReading<AXUIElement>& reader) const {
    return resolve(candidate, selection, readableText.text, readableText.source, false, std::nullopt, reader);
}

bool Resolver::acceptsTerminalBoundary(const Candidate&, std::string_view rawAXDocumentText,
                                       int64_t rawSemanticEndUTF16Location,
                                       const std::optional<std::string>& terminalMarkerIdentifier,
                                       const std::optional<SuggestionPlacement>&, const AXReading<AXUIElement>&) const {
    if (terminalMarkerIdentifier && GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(
                                        *terminalMarkerIdentifier, rawSemanticEndUTF16Location, rawAXDocumentText)) {
        return true;
    }
    if (liesInside(rawSemanticEndUTF16Location, rawAXDocumentText) &&
        GoogleDocsBoundaryResolution::hasNoVisibleTextAfter(rawSemanticEndUTF16Location, rawAXDocumentText)) {
        return true;
    }
    return isSupportedDocumentEnd(
        GoogleDocsComposeCurrentness::textBoundaryKind(rawAXDocumentText, {rawSemanticEndUTF16Location, 0}, false));
}

}  // namespace corvaline
