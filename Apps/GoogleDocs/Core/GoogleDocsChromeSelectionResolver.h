#pragma once

// Chrome's reported caret resolved to the document's semantic end by the Chrome document-end
// reader, with the normalized text before it for the placement read.

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalDocumentEndRejectionReason.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"

#include <optional>

namespace corvaline {

class GoogleDocsChromeSelectionResolver final : public GoogleDocsSelectionResolving {
public:
    // Never fails: every refusal is a rejected terminal boundary.
    GoogleDocsSelectionResolution resolve(const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange,
                                          const AXReading<AXUIElement>& reader) const override;

    // Absent for the one reason that is no rejection: a document without a trailing marker.
    static std::optional<GoogleDocsTerminalBoundaryRejectionClassification> classification(
        GoogleDocsChromeTerminalDocumentEndRejectionReason reason);
};

}  // namespace corvaline
