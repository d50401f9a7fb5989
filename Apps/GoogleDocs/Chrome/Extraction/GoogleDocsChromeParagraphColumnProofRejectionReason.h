#pragma once

// Why the paragraph column proof refused, in the order its steps run.

#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string_view>

namespace corvaline {

enum class GoogleDocsChromeParagraphColumnProofRejectionReason {
    invalidExpectedMetrics,
    focusedParagraphChildrenReadFailed,
    focusedParagraphChildrenUnavailable,
    paragraphFrameUnavailable,
    unsupportedParagraphColumnWidth,
    paragraphRoleUnavailable,
    unsupportedParagraphRole,
    paragraphBlockQuoteUnavailable,
    unsupportedParagraphBlockQuote,
    paragraphSelectionUnavailable,
    paragraphSelectionLagging,
    lineFragmentsReadFailed,
    lineFragmentsUnavailable,
    currentLineRoleUnavailable,
    unsupportedCurrentLineRole,
    currentLineSelectionUnavailable,
    currentLineSelectionLagging,
    currentLineFrameUnavailable,
    unsupportedCurrentLineOrigin,
    currentLineWidthLagging,
    priorLineRoleUnavailable,
    priorLineFrameUnavailable,
    priorLineDoesNotReachColumnEdge,
};

std::string_view name(GoogleDocsChromeParagraphColumnProofRejectionReason reason);
extern const std::array<GoogleDocsChromeParagraphColumnProofRejectionReason, 23>
    allGoogleDocsChromeParagraphColumnProofRejectionReasons;
template <> struct RawValueCases<GoogleDocsChromeParagraphColumnProofRejectionReason> {
    static constexpr const auto& all = allGoogleDocsChromeParagraphColumnProofRejectionReasons;
};

}  // namespace corvaline
