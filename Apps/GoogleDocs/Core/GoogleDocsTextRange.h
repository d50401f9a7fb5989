#pragma once

// Small values every Docs read passes around: a UTF-16 range, the caret's boundary kind and the
// read intent of a journal snapshot.

#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline {

// A UTF-16 range. No invariant: readers check for a caret (length 0, location at least 0)
// where they need one.
struct GoogleDocsTextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool isCaret() const { return length == 0 && location >= 0; }
    bool operator==(const GoogleDocsTextRange&) const = default;
};

// Only hardTextEnd and inputBufferFallback are boundaries the system serves.
enum class GoogleDocsComposeBoundaryKind {
    // At the end of the document text (or at the semantic end the trailing marker proves).
    hardTextEnd,
    // At the end of a visual line with more text on the next one.
    visualLineEnd,
    // The document text was unreadable, the caret is near the start and the journal stands in.
    inputBufferFallback,
    // Not a caret, or a negative location.
    invalidSelection,
    // The document text was unreadable and the journal cannot stand in.
    unreadableDocumentText,
    // Visible text follows on the same line.
    midLine,
};
std::string_view name(GoogleDocsComposeBoundaryKind kind);
template <> struct RawValueCases<GoogleDocsComposeBoundaryKind> {
    using K = GoogleDocsComposeBoundaryKind;
    static constexpr std::array all{K::hardTextEnd, K::visualLineEnd, K::inputBufferFallback,
                                    K::invalidSelection, K::unreadableDocumentText, K::midLine};
};
// hardTextEnd or inputBufferFallback.
bool isSupportedDocumentEnd(GoogleDocsComposeBoundaryKind kind);

enum class GoogleDocsSurfaceReadIntent {
    // With a truth scope, a Chrome read may use only the cached editor.
    cachedStructureOnly,
    allowStructuralDiscovery,
};
std::string_view name(GoogleDocsSurfaceReadIntent intent);

}  // namespace corvaline
