#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSelectionResolution.h"

namespace corvaline {

GoogleDocsPlacementDocumentContext GoogleDocsPlacementDocumentContext::verifiedDocument(
    std::string text, GoogleDocsTextRange selectedRange, std::optional<std::string> terminalMarkerIdentifier) {
    return {VerifiedDocument{std::move(text), selectedRange, std::move(terminalMarkerIdentifier)}};
}

GoogleDocsPlacementDocumentContext GoogleDocsPlacementDocumentContext::hostDefault() { return {HostDefault{}}; }

GoogleDocsPlacementDocumentContext GoogleDocsPlacementDocumentContext::unavailable() { return {Unavailable{}}; }

}  // namespace corvaline
