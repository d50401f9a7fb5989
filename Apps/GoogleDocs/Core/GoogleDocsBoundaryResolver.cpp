#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolver.h"

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeVisualLineBoundaryProofReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsComposeCurrentness.h"
#include "Apps/GoogleDocs/Core/GoogleDocsPlacementRead.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using Resolver = GoogleDocsBoundaryResolver;
using Candidate = GoogleDocsBoundaryResolving::Candidate;
using VisualLine = GoogleDocsChromeVisualLineBoundaryProofReader;

namespace {

bool liesInside(int64_t location, std::string_view text) {
    return location >= 0 && static_cast<uint64_t>(location) < text::utf16Length(text);
}

GoogleDocsBoundaryResolution chromeResolution(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                              std::string_view rawAXDocumentText,
                                              GoogleDocsDocumentTextSource documentTextSource,
                                              bool allowsMissingDocumentText,
                                              const std::optional<SuggestionPlacement>& placement,
                                              const AXReading<AXUIElement>& reader) {
    // An authorized marker proves the end; the visual line reader is not asked.
    if (GoogleDocsBoundaryResolution::isAuthorizedTerminalMarker(selection, rawAXDocumentText, documentTextSource)) {
        return {.boundaryKind = GoogleDocsComposeBoundaryKind::hardTextEnd, .visualProof = std::nullopt};
    }
    const auto semantic = selection.semanticSelectedRange;
    const auto kind = GoogleDocsComposeCurrentness::textBoundaryKind(rawAXDocumentText, semantic, allowsMissingDocumentText);
    auto visual = VisualLine::read(candidate, semantic, rawAXDocumentText, placement, reader);
    if (isSupportedDocumentEnd(kind)) return {.boundaryKind = kind, .visualProof = std::nullopt};
    const auto decided = visual.boundaryKind.value_or(kind);
    return {.boundaryKind = decided, .visualProof = std::move(visual)};
}

GoogleDocsBoundaryResolution safariResolution(const GoogleDocsSelectionResolution& selection,
                                              std::string_view rawAXDocumentText,
                                              GoogleDocsDocumentTextSource documentTextSource,
                                              bool allowsMissingDocumentText) {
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

}  // namespace

GoogleDocsBoundaryResolution Resolver::resolve(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                               std::string_view rawAXDocumentText,
                                               GoogleDocsDocumentTextSource documentTextSource,
                                               bool allowsMissingDocumentText,
                                               const std::optional<SuggestionPlacement>& placement,
                                               const AXReading<AXUIElement>& reader) const {
    if (browser_ == GoogleDocsBrowserKind::safari) {
        return safariResolution(selection, rawAXDocumentText, documentTextSource, allowsMissingDocumentText);
    }
    return chromeResolution(candidate, selection, rawAXDocumentText, documentTextSource, allowsMissingDocumentText,
                            placement, reader);
}

GoogleDocsBoundaryResolution Resolver::boundaryResolution(const Candidate& candidate,
                                                          const GoogleDocsSelectionResolution& selection,
                                                          const GoogleDocsDraftRead& draftRead,
                                                          const GoogleDocsPlacementRead& placementRead,
                                                          const AXReading<AXUIElement>& reader) const {
    const bool allows = draftRead.source == GoogleDocsDraftSource::inputBuffer && !draftRead.inputBuffer.empty();
    const auto* extraction = placementRead.extraction();
    return resolve(candidate, selection, draftRead.rawAXDocumentText, draftRead.documentTextSource, allows,
                   extraction ? std::optional(extraction->placement) : std::nullopt, reader);
}

GoogleDocsBoundaryResolution Resolver::readinessBoundaryResolution(const Candidate& candidate,
                                                                   const GoogleDocsSelectionResolution& selection,
                                                                   const GoogleDocsReadableDocumentText& readableText,
                                                                   const std::optional<SuggestionPlacement>& placement,
                                                                   const AXReading<AXUIElement>& reader) const {
    return resolve(candidate, selection, readableText.text, readableText.source, false, placement, reader);
}

bool Resolver::acceptsTerminalBoundary(const Candidate& candidate, std::string_view rawAXDocumentText,
                                       int64_t rawSemanticEndUTF16Location,
                                       const std::optional<std::string>& terminalMarkerIdentifier,
                                       const std::optional<SuggestionPlacement>& placement,
                                       const AXReading<AXUIElement>& reader) const {
    if (terminalMarkerIdentifier && GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(
                                        *terminalMarkerIdentifier, rawSemanticEndUTF16Location, rawAXDocumentText)) {
        return true;
    }
    const GoogleDocsTextRange caret{rawSemanticEndUTF16Location, 0};
    const auto kind = GoogleDocsComposeCurrentness::textBoundaryKind(rawAXDocumentText, caret, false);
    if (browser_ == GoogleDocsBrowserKind::safari) {
        return isSupportedDocumentEnd(kind) ||
               (liesInside(rawSemanticEndUTF16Location, rawAXDocumentText) &&
                GoogleDocsBoundaryResolution::hasNoVisibleTextAfter(rawSemanticEndUTF16Location, rawAXDocumentText));
    }
    // Chrome looks at the page even when the text alone decides.
    const auto visual = VisualLine::read(candidate, caret, rawAXDocumentText, placement, reader);
    return isSupportedDocumentEnd(kind) || isSupportedDocumentEnd(visual.boundaryKind.value_or(kind));
}

}  // namespace corvaline
