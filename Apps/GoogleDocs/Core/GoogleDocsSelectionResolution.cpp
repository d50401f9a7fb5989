#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"

namespace corvaline {

GoogleDocsPlacementDocumentContext GoogleDocsPlacementDocumentContext::verifiedDocument(
    std::string text, GoogleDocsTextRange selectedRange, std::optional<std::string> terminalMarkerIdentifier) {
    return {VerifiedDocument{std::move(text), selectedRange, std::move(terminalMarkerIdentifier)}};
}

GoogleDocsPlacementDocumentContext GoogleDocsPlacementDocumentContext::hostDefault() { return {HostDefault{}}; }

GoogleDocsPlacementDocumentContext GoogleDocsPlacementDocumentContext::unavailable() { return {Unavailable{}}; }

void GoogleDocsSelectionResolution::adopt(GoogleDocsTerminalBoundaryProof proof) {
    semanticSelectedRange = proof.semanticSelectedRange;
    terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::proven(std::move(proof));
}

void GoogleDocsSelectionResolution::refuse(std::string diagnosticReason, bool isRetryable) {
    terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::rejected(
        GoogleDocsTerminalBoundaryRejection{.diagnosticReason = std::move(diagnosticReason),
                                            .isRetryable = isRetryable,
                                            .cacheRecovery = GoogleDocsTerminalBoundaryCacheRecovery::none});
}

template class CaseVariant<
    GoogleDocsPlacementDocumentContext::VerifiedDocument, GoogleDocsPlacementDocumentContext::HostDefault,
    GoogleDocsPlacementDocumentContext::Unavailable>;

}  // namespace corvaline
