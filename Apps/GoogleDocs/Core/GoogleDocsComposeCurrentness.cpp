#include "Apps/GoogleDocs/Core/GoogleDocsComposeCurrentness.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

GoogleDocsComposeBoundaryKind GoogleDocsComposeCurrentness::textBoundaryKind(std::string_view rawAXDocumentText,
                                                                             GoogleDocsTextRange selectedRange,
                                                                             bool allowsMissingDocumentText) {
    if (!selectedRange.isCaret()) return GoogleDocsComposeBoundaryKind::invalidSelection;
    if (!rawAXDocumentText.empty()) {
        return static_cast<uint64_t>(selectedRange.location) == text::utf16Length(rawAXDocumentText)
                   ? GoogleDocsComposeBoundaryKind::hardTextEnd
                   : GoogleDocsComposeBoundaryKind::midLine;
    }
    return selectedRange.location < 5 && allowsMissingDocumentText ? GoogleDocsComposeBoundaryKind::inputBufferFallback
                                                                   : GoogleDocsComposeBoundaryKind::unreadableDocumentText;
}

}  // namespace corvaline
