#pragma once

// Safari's reported caret resolved against the trailing marker by the Safari document-end
// reader. Safari's placement reads take their own document context.

#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndRejectionReason.h"

namespace corvaline {

class GoogleDocsSafariSelectionResolver final : public GoogleDocsSelectionResolving {
public:
    GoogleDocsSelectionResolution resolve(const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange,
                                          const AXReading<AXUIElement>& reader) const override;

    static GoogleDocsTerminalBoundaryRejectionClassification classification(
        GoogleDocsSafariTerminalDocumentEndRejectionReason reason);
};

}  // namespace corvaline
