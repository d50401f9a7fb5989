#pragma once

// The boundary kind a caret has in a Docs document's raw text.

#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"

#include <string_view>

namespace corvaline {

class GoogleDocsComposeCurrentness final {
public:
    GoogleDocsComposeCurrentness() = delete;

    // An empty text is served near the start only when the journal may stand in for it.
    static GoogleDocsComposeBoundaryKind textBoundaryKind(std::string_view rawAXDocumentText,
                                                          GoogleDocsTextRange selectedRange,
                                                          bool allowsMissingDocumentText);
};

}  // namespace corvaline
