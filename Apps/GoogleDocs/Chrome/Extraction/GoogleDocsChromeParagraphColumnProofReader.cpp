#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"

#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace corvaline {

namespace {

using Reason = GoogleDocsChromeParagraphColumnProofRejectionReason;
using Rejection = GoogleDocsChromeParagraphColumnProofRejection;
using Reading = AXReading<AXUIElement>;
using Limits = GoogleDocsChromeParagraphColumnProofReader;

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

// Each step of the proof returns nothing when it rejects, with the reason in `rejection`.
template <class Value>
std::optional<Value> rejectWith(Rejection& rejection, Reason reason) {
    rejection.reason = reason;
    return std::nullopt;
}

struct ColumnParagraph {
    AXUIElement element;
    SuggestionRect frame;
};

// The paragraph at the column: the last of the focused element's examined children whose frame is
// as wide as the inline column. The width closest to the column's is kept for the rejection.
std::optional<ColumnParagraph> paragraphAtColumn(const AXUIElement& focusedElement, double expectedInlineWidth,
                                                 const Reading& reader, Rejection& rejection) {
    const auto paragraphs = reader.childrenResult(focusedElement, Limits::readTimeout);
    if (paragraphs.is<AXChildrenReadResult<AXUIElement>::Failure>()) {
        return rejectWith<ColumnParagraph>(rejection, Reason::focusedParagraphChildrenReadFailed);
    }
    const auto* children = paragraphs.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!children) return rejectWith<ColumnParagraph>(rejection, Reason::focusedParagraphChildrenUnavailable);
    rejection.paragraphChildCount = static_cast<int64_t>(children->value.size());

    bool frameReadFailed = false;
    const std::size_t count = children->value.size();
    for (std::size_t offset = 0; offset < std::min(count, Limits::examinedChildLimit); ++offset) {
        const AXUIElement& child = children->value[count - 1 - offset];
        const auto frame = reader.frame(child, Limits::readTimeout);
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
        if (std::abs(width - expectedInlineWidth) <= Limits::columnWidthTolerance) {
            rejection.observedParagraphColumnWidth = width;
            return ColumnParagraph{.element = child, .frame = suggestionRect(*frame)};
        }
    }
    return rejectWith<ColumnParagraph>(
        rejection, frameReadFailed ? Reason::paragraphFrameUnavailable : Reason::unsupportedParagraphColumnWidth);
}

// The paragraph is a plain group, outside any block quote, with its caret where the draft expects it.
bool paragraphHoldsCaret(const AXUIElement& paragraph, int64_t expectedParagraphCaretUTF16Location,
                         const Reading& reader, Rejection& rejection) {
    const auto reject = [&](Reason reason) {
        rejection.reason = reason;
        return false;
    };
    const auto role = reader.stringAttributeResult("AXRole", paragraph, Limits::readTimeout).availableValue();
    if (!role) return reject(Reason::paragraphRoleUnavailable);
    if (*role != "AXGroup") return reject(Reason::unsupportedParagraphRole);
    const auto quoteLevel = reader.intAttribute("AXBlockQuoteLevel", paragraph, Limits::readTimeout);
    if (!quoteLevel) return reject(Reason::paragraphBlockQuoteUnavailable);
    if (*quoteLevel != 0) return reject(Reason::unsupportedParagraphBlockQuote);
    const auto selection = reader.textRangeAttribute("AXSelectedTextRange", paragraph, Limits::readTimeout);
    if (!selection) return reject(Reason::paragraphSelectionUnavailable);
    rejection.observedParagraphSelectionLocation = selection->location;
    if (selection->location != expectedParagraphCaretUTF16Location || selection->length != 0) {
        return reject(Reason::paragraphSelectionLagging);
    }
    return true;
}

// The paragraph's last examined line fragments, in order.
std::optional<std::vector<AXUIElement>> lineFragments(const AXUIElement& paragraph, const Reading& reader,
                                                      Rejection& rejection) {
    using Fragments = std::vector<AXUIElement>;
    const auto fragmentsRead = reader.childrenResult(paragraph, Limits::readTimeout);
    if (fragmentsRead.is<AXChildrenReadResult<AXUIElement>::Failure>()) {
        return rejectWith<Fragments>(rejection, Reason::lineFragmentsReadFailed);
    }
    const auto* allFragments = fragmentsRead.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!allFragments) return rejectWith<Fragments>(rejection, Reason::lineFragmentsUnavailable);
    rejection.lineFragmentCount = static_cast<int64_t>(allFragments->value.size());
    const std::size_t fragmentCount = allFragments->value.size();
    Fragments fragments(allFragments->value.begin() +
                            static_cast<std::ptrdiff_t>(fragmentCount - std::min(fragmentCount, Limits::examinedChildLimit)),
                        allFragments->value.end());
    if (fragments.empty()) return rejectWith<Fragments>(rejection, Reason::unsupportedCurrentLineRole);
    return fragments;
}

// The current line: the last static text fragment whose caret stands at the draft's end of line.
std::optional<std::size_t> currentLine(const std::vector<AXUIElement>& fragments, int64_t expectedCurrentLineUTF16Length,
                                       const Reading& reader, Rejection& rejection) {
    bool roleReadFailed = false;
    bool selectionMissing = false;
    bool selectionLagging = false;
    for (std::size_t offset = 0; offset < fragments.size(); ++offset) {
        const std::size_t index = fragments.size() - 1 - offset;
        const auto fragmentRole =
            reader.stringAttributeResult("AXRole", fragments[index], Limits::readTimeout).availableValue();
        if (!fragmentRole) {
            roleReadFailed = true;
            continue;
        }
        if (*fragmentRole != "AXStaticText") continue;
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", fragments[index], Limits::readTimeout);
        if (!range) {
            selectionMissing = true;
            continue;
        }
        auto& observed = rejection.observedCurrentLineSelectionLocation;
        if (!observed || range->location > 0) observed = range->location;
        if (range->location == expectedCurrentLineUTF16Length && range->length == 0) return index;
        selectionLagging = true;
    }
    if (roleReadFailed) return rejectWith<std::size_t>(rejection, Reason::currentLineRoleUnavailable);
    if (selectionMissing) return rejectWith<std::size_t>(rejection, Reason::currentLineSelectionUnavailable);
    if (selectionLagging) return rejectWith<std::size_t>(rejection, Reason::currentLineSelectionLagging);
    return rejectWith<std::size_t>(rejection, Reason::unsupportedCurrentLineRole);
}

// An earlier line of the paragraph that reaches the column's right edge proves the column: the
// first such line's distance from the edge.
std::optional<double> priorLineAtColumnEdge(const std::vector<AXUIElement>& fragments, std::size_t current,
                                            const SuggestionRect& paragraphFrame, const Reading& reader,
                                            Rejection& rejection) {
    bool priorRoleFailed = false;
    bool priorFrameFailed = false;
    for (std::size_t index = 0; index < current; ++index) {
        const auto priorRole = reader.stringAttributeResult("AXRole", fragments[index], Limits::readTimeout).availableValue();
        if (!priorRole) {
            priorRoleFailed = true;
            continue;
        }
        if (*priorRole != "AXStaticText") continue;
        const auto priorFrame = reader.frame(fragments[index], Limits::readTimeout);
        if (!priorFrame) {
            priorFrameFailed = true;
            continue;
        }
        const double error = std::abs(suggestionRect(*priorFrame).maxX() - paragraphFrame.maxX());
        auto& smallest = rejection.priorLineRightEdgeError;
        if (!smallest || error < *smallest) smallest = error;
        if (error <= Limits::columnEdgeTolerance) return error;
    }
    if (priorRoleFailed) return rejectWith<double>(rejection, Reason::priorLineRoleUnavailable);
    if (priorFrameFailed) return rejectWith<double>(rejection, Reason::priorLineFrameUnavailable);
    return rejectWith<double>(rejection, Reason::priorLineDoesNotReachColumnEdge);
}

}  // namespace

// The proof that the column is the one the draft measured: the paragraph at the column holds the
// caret, its current line starts at the column and is as wide as the draft's line, and (past the
// first line) an earlier line reaches the column's right edge.
GoogleDocsChromeParagraphColumnProofRead GoogleDocsChromeParagraphColumnProofReader::read(
    const AXUIElement& focusedElement, double expectedInlineWidth, int64_t expectedParagraphCaretUTF16Location,
    int64_t expectedCurrentLineUTF16Length, double expectedCurrentLineWidth, const AXReading<AXUIElement>& reader) {
    using Read = GoogleDocsChromeParagraphColumnProofRead;
    Rejection rejection;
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

    const auto paragraph = paragraphAtColumn(focusedElement, expectedInlineWidth, reader, rejection);
    if (!paragraph) return Read::rejected(rejection);
    if (!paragraphHoldsCaret(paragraph->element, expectedParagraphCaretUTF16Location, reader, rejection)) {
        return Read::rejected(rejection);
    }
    const auto fragments = lineFragments(paragraph->element, reader, rejection);
    if (!fragments) return Read::rejected(rejection);
    const auto current = currentLine(*fragments, expectedCurrentLineUTF16Length, reader, rejection);
    if (!current) return Read::rejected(rejection);

    const auto lineFrame = reader.frame((*fragments)[*current], readTimeout);
    if (!lineFrame) return reject(Reason::currentLineFrameUnavailable);
    const SuggestionRect line = suggestionRect(*lineFrame);
    rejection.observedCurrentLineWidth = line.width;
    if (std::abs(line.minX() - paragraph->frame.minX()) > lineOriginTolerance) {
        return reject(Reason::unsupportedCurrentLineOrigin);
    }
    if (std::abs(line.width - expectedCurrentLineWidth) > lineWidthTolerance) {
        return reject(Reason::currentLineWidthLagging);
    }
    GoogleDocsChromeParagraphColumnProof proof{.paragraphColumnWidth = paragraph->frame.width,
                                               .currentLineWidth = line.width,
                                               .priorLineRightEdgeError = std::nullopt};
    if (*current == 0) return Read::proven(proof);
    proof.priorLineRightEdgeError = priorLineAtColumnEdge(*fragments, *current, paragraph->frame, reader, rejection);
    if (!proof.priorLineRightEdgeError) return Read::rejected(rejection);
    return Read::proven(proof);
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
