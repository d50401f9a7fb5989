#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeVisualLineBoundaryProofReader.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"

namespace corvaline {

bool GoogleDocsBoundaryResolution::isAuthorizedTerminalMarker(const GoogleDocsSelectionResolution& selection,
                                                              std::string_view rawAXDocumentText,
                                                              GoogleDocsDocumentTextSource documentTextSource) {
    const auto* proof = selection.terminalBoundaryRead.provenProof();
    if (!proof || documentTextSource != GoogleDocsDocumentTextSource::documentTextArea) return false;
    const auto semantic = selection.semanticSelectedRange;
    return semantic == proof->semanticSelectedRange &&
           static_cast<int64_t>(text::utf16Length(rawAXDocumentText)) == proof->rawDocumentUTF16Length &&
           GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(proof->markerIdentifier, semantic.location,
                                                               rawAXDocumentText);
}

bool GoogleDocsBoundaryResolution::hasNoVisibleTextAfter(int64_t location, std::string_view text) {
    return !GoogleDocsChromeVisualLineBoundaryProofReader::nextVisibleTextRange(location, text);
}

}  // namespace corvaline
