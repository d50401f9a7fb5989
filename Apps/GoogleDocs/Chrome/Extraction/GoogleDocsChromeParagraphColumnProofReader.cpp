#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"

#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

namespace {

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

GoogleDocsChromeParagraphColumnProofRead GoogleDocsChromeParagraphColumnProofReader::read(
    const AXUIElement& focusedElement, double expectedInlineWidth, int64_t expectedParagraphCaretUTF16Location,
    int64_t expectedCurrentLineUTF16Length, double expectedCurrentLineWidth, const AXReading<AXUIElement>& reader) {
    using Reason = GoogleDocsChromeParagraphColumnProofRejectionReason;
    using Read = GoogleDocsChromeParagraphColumnProofRead;
    GoogleDocsChromeParagraphColumnProofRejection rejection;
    rejection.expectedParagraphSelectionLocation = expectedParagraphCaretUTF16Location;
    rejection.expectedCurrentLineSelectionLocation = expectedCurrentLineUTF16Length;
    rejection.expectedCurrentLineWidth = expectedCurrentLineWidth;
    const auto reject = [&](Reason reason) {
        rejection.reason = reason;
        return Read::rejected(rejection);
    };
    if (!isPositiveFinite(expectedInlineWidth) || !isPositiveFinite(expectedCurrentLineWidth) ||
        expectedParagraphCaretUTF16Location < 1 || expectedCurrentLineUTF16Length < 1) {
        return reject(Reason::invalidExpectedMetrics);
    }

    const auto paragraphs = reader.childrenResult(focusedElement, readTimeout);
    if (paragraphs.is<AXChildrenReadResult<AXUIElement>::Failure>()) {
        return reject(Reason::focusedParagraphChildrenReadFailed);
    }
    const auto* children = paragraphs.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!children) return reject(Reason::focusedParagraphChildrenUnavailable);
    rejection.paragraphChildCount = static_cast<int64_t>(children->value.size());

    std::optional<AXUIElement> paragraph;
    SuggestionRect paragraphFrame;
    bool frameReadFailed = false;
    const std::size_t count = children->value.size();
    for (std::size_t offset = 0; offset < std::min(count, examinedChildLimit); ++offset) {
        const AXUIElement& child = children->value[count - 1 - offset];
        const auto frame = reader.frame(child, readTimeout);
        if (!frame) {
            frameReadFailed = true;
            continue;
        }
        const double width = frame->size.width;
        if (!std::isfinite(width)) continue;
        const auto& closest = rejection.observedParagraphColumnWidth;
        if (!closest || std::abs(width - expectedInlineWidth) < std::abs(*closest - expectedInlineWidth)) {
            rejection.observedParagraphColumnWidth = width;
        }
        if (std::abs(width - expectedInlineWidth) <= columnWidthTolerance) {
            rejection.observedParagraphColumnWidth = width;
            paragraph = child;
            paragraphFrame = suggestionRect(*frame);
            break;
        }
    }
    if (!paragraph) {
        return reject(frameReadFailed ? Reason::paragraphFrameUnavailable : Reason::unsupportedParagraphColumnWidth);
    }

    const auto role = reader.stringAttributeResult("AXRole", *paragraph, readTimeout).availableValue();
    if (!role) return reject(Reason::paragraphRoleUnavailable);
    if (*role != "AXGroup") return reject(Reason::unsupportedParagraphRole);
    const auto quoteLevel = reader.intAttribute("AXBlockQuoteLevel", *paragraph, readTimeout);
    if (!quoteLevel) return reject(Reason::paragraphBlockQuoteUnavailable);
    if (*quoteLevel != 0) return reject(Reason::unsupportedParagraphBlockQuote);
    const auto selection = reader.textRangeAttribute("AXSelectedTextRange", *paragraph, readTimeout);
    if (!selection) return reject(Reason::paragraphSelectionUnavailable);
    rejection.observedParagraphSelectionLocation = selection->location;
    if (selection->location != expectedParagraphCaretUTF16Location || selection->length != 0) {
        return reject(Reason::paragraphSelectionLagging);
    }

    const auto fragmentsRead = reader.childrenResult(*paragraph, readTimeout);
    if (fragmentsRead.is<AXChildrenReadResult<AXUIElement>::Failure>()) {
        return reject(Reason::lineFragmentsReadFailed);
    }
    const auto* allFragments = fragmentsRead.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!allFragments) return reject(Reason::lineFragmentsUnavailable);
    rejection.lineFragmentCount = static_cast<int64_t>(allFragments->value.size());
    const std::size_t fragmentCount = allFragments->value.size();
    const std::vector<AXUIElement> fragments(
        allFragments->value.begin() + static_cast<std::ptrdiff_t>(fragmentCount - std::min(fragmentCount, examinedChildLimit)),
        allFragments->value.end());
    if (fragments.empty()) return reject(Reason::unsupportedCurrentLineRole);

    std::optional<std::size_t> current;
    bool roleReadFailed = false;
    bool selectionMissing = false;
    bool selectionLagging = false;
    for (std::size_t offset = 0; offset < fragments.size() && !current; ++offset) {
        const std::size_t index = fragments.size() - 1 - offset;
        const auto fragmentRole = reader.stringAttributeResult("AXRole", fragments[index], readTimeout).availableValue();
        if (!fragmentRole) {
            roleReadFailed = true;
            continue;
        }
        if (*fragmentRole != "AXStaticText") continue;
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", fragments[index], readTimeout);
        if (!range) {
            selectionMissing = true;
            continue;
        }
        auto& observed = rejection.observedCurrentLineSelectionLocation;
        if (!observed || range->location > 0) observed = range->location;
        if (range->location == expectedCurrentLineUTF16Length && range->length == 0) {
            current = index;
        } else {
            selectionLagging = true;
        }
    }
    if (!current) {
        if (roleReadFailed) return reject(Reason::currentLineRoleUnavailable);
        if (selectionMissing) return reject(Reason::currentLineSelectionUnavailable);
        if (selectionLagging) return reject(Reason::currentLineSelectionLagging);
        return reject(Reason::unsupportedCurrentLineRole);
    }

    const auto lineFrame = reader.frame(fragments[*current], readTimeout);
    if (!lineFrame) return reject(Reason::currentLineFrameUnavailable);
    const SuggestionRect line = suggestionRect(*lineFrame);
    rejection.observedCurrentLineWidth = line.width;
    if (std::abs(line.minX() - paragraphFrame.minX()) > lineOriginTolerance) {
        return reject(Reason::unsupportedCurrentLineOrigin);
    }
    if (std::abs(line.width - expectedCurrentLineWidth) > lineWidthTolerance) {
        return reject(Reason::currentLineWidthLagging);
    }
    GoogleDocsChromeParagraphColumnProof proof{.paragraphColumnWidth = paragraphFrame.width,
                                               .currentLineWidth = line.width,
                                               .priorLineRightEdgeError = std::nullopt};
    if (*current == 0) return Read::proven(proof);

    // An earlier line of the paragraph that reaches the column's right edge proves the column.
    bool priorRoleFailed = false;
    bool priorFrameFailed = false;
    for (std::size_t index = 0; index < *current; ++index) {
        const auto priorRole = reader.stringAttributeResult("AXRole", fragments[index], readTimeout).availableValue();
        if (!priorRole) {
            priorRoleFailed = true;
            continue;
        }
        if (*priorRole != "AXStaticText") continue;
        const auto priorFrame = reader.frame(fragments[index], readTimeout);
        if (!priorFrame) {
            priorFrameFailed = true;
            continue;
        }
        const double error = std::abs(suggestionRect(*priorFrame).maxX() - paragraphFrame.maxX());
        auto& smallest = rejection.priorLineRightEdgeError;
        if (!smallest || error < *smallest) smallest = error;
        if (error <= columnEdgeTolerance) {
            proof.priorLineRightEdgeError = error;
            return Read::proven(proof);
        }
    }
    if (priorRoleFailed) return reject(Reason::priorLineRoleUnavailable);
    if (priorFrameFailed) return reject(Reason::priorLineFrameUnavailable);
    return reject(Reason::priorLineDoesNotReachColumnEdge);
}

GoogleDocsChromeParagraphColumnProofRead GoogleDocsChromeParagraphColumnProofRead::proven(
    GoogleDocsChromeParagraphColumnProof proof) {
    return {Proven{proof}};
}

GoogleDocsChromeParagraphColumnProofRead GoogleDocsChromeParagraphColumnProofRead::rejected(
    GoogleDocsChromeParagraphColumnProofRejection rejection) {
    return {Rejected{std::move(rejection)}};
}

template class CaseVariant<
    GoogleDocsChromeParagraphColumnProofRead::Proven, GoogleDocsChromeParagraphColumnProofRead::Rejected>;

}  // namespace corvaline
