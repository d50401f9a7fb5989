#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"

#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace corvaline {

namespace {

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

// One call's reads, step by step; a step answers the reason it rejects the column for, or
// nothing when the next may follow. `rejection` gathers what was observed.
struct ColumnReading {
    using Reader = GoogleDocsChromeParagraphColumnProofReader;
    using Reason = GoogleDocsChromeParagraphColumnProofRejectionReason;
    using Children = AXChildrenReadResult<AXUIElement>;

    const AXReading<AXUIElement>& reader;
    double expectedInlineWidth;
    GoogleDocsChromeParagraphColumnProofRejection rejection{};
    std::optional<AXUIElement> paragraph{};
    SuggestionRect paragraphFrame{};
    std::vector<AXUIElement> fragments{};
    std::size_t current = 0;
    SuggestionRect line{};

    std::optional<std::string> role(const AXUIElement& element) const {
        return reader.stringAttributeResult("AXRole", element, Reader::readTimeout).availableValue();
    }

    // The paragraph: among the last children, the one as wide as the column.
    std::optional<Reason> findParagraph(const AXUIElement& focusedElement) {
        const auto paragraphs = reader.childrenResult(focusedElement, Reader::readTimeout);
        if (paragraphs.is<Children::Failure>()) return Reason::focusedParagraphChildrenReadFailed;
        const auto* children = paragraphs.as<Children::Available>();
        if (!children) return Reason::focusedParagraphChildrenUnavailable;
        rejection.paragraphChildCount = static_cast<int64_t>(children->value.size());
        bool frameReadFailed = false;
        const std::size_t count = children->value.size();
        for (std::size_t offset = 0; offset < std::min(count, Reader::examinedChildLimit); ++offset) {
            const AXUIElement& child = children->value[count - 1 - offset];
            const auto frame = reader.frame(child, Reader::readTimeout);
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
            if (std::abs(width - expectedInlineWidth) <= Reader::columnWidthTolerance) {
                rejection.observedParagraphColumnWidth = width;
                paragraph = child;
                paragraphFrame = suggestionRect(*frame);
                return std::nullopt;
            }
        }
        return frameReadFailed ? Reason::paragraphFrameUnavailable : Reason::unsupportedParagraphColumnWidth;
    }

    // A group outside any block quote, its caret where the paragraph's text puts it.
    std::optional<Reason> checkParagraph(int64_t expectedCaretLocation) {
        const auto paragraphRole = role(*paragraph);
        if (!paragraphRole) return Reason::paragraphRoleUnavailable;
        if (*paragraphRole != "AXGroup") return Reason::unsupportedParagraphRole;
        const auto quoteLevel = reader.intAttribute("AXBlockQuoteLevel", *paragraph, Reader::readTimeout);
        if (!quoteLevel) return Reason::paragraphBlockQuoteUnavailable;
        if (*quoteLevel != 0) return Reason::unsupportedParagraphBlockQuote;
        const auto selection = reader.textRangeAttribute("AXSelectedTextRange", *paragraph, Reader::readTimeout);
        if (!selection) return Reason::paragraphSelectionUnavailable;
        rejection.observedParagraphSelectionLocation = selection->location;
        if (selection->location != expectedCaretLocation || selection->length != 0) return Reason::paragraphSelectionLagging;
        return std::nullopt;
    }

    // The current line: the last of the paragraph's static texts whose caret ends the line.
    std::optional<Reason> findCurrentLine(int64_t expectedLineLength) {
        const auto fragmentsRead = reader.childrenResult(*paragraph, Reader::readTimeout);
        if (fragmentsRead.is<Children::Failure>()) return Reason::lineFragmentsReadFailed;
        const auto* allFragments = fragmentsRead.as<Children::Available>();
        if (!allFragments) return Reason::lineFragmentsUnavailable;
        rejection.lineFragmentCount = static_cast<int64_t>(allFragments->value.size());
        const std::size_t fragmentCount = allFragments->value.size();
        fragments.assign(allFragments->value.begin() + static_cast<std::ptrdiff_t>(
                                                           fragmentCount - std::min(fragmentCount, Reader::examinedChildLimit)),
                         allFragments->value.end());
        if (fragments.empty()) return Reason::unsupportedCurrentLineRole;

        bool roleReadFailed = false;
        bool selectionMissing = false;
        bool selectionLagging = false;
        for (std::size_t offset = 0; offset < fragments.size(); ++offset) {
            const std::size_t index = fragments.size() - 1 - offset;
            const auto fragmentRole = role(fragments[index]);
            if (!fragmentRole) {
                roleReadFailed = true;
                continue;
            }
            if (*fragmentRole != "AXStaticText") continue;
            const auto range = reader.textRangeAttribute("AXSelectedTextRange", fragments[index], Reader::readTimeout);
            if (!range) {
                selectionMissing = true;
                continue;
            }
            auto& observed = rejection.observedCurrentLineSelectionLocation;
            if (!observed || range->location > 0) observed = range->location;
            if (range->location == expectedLineLength && range->length == 0) {
                current = index;
                return std::nullopt;
            }
            selectionLagging = true;
        }
        if (roleReadFailed) return Reason::currentLineRoleUnavailable;
        if (selectionMissing) return Reason::currentLineSelectionUnavailable;
        if (selectionLagging) return Reason::currentLineSelectionLagging;
        return Reason::unsupportedCurrentLineRole;
    }

    // The current line starts the column and is as wide as its text.
    std::optional<Reason> checkCurrentLine(double expectedLineWidth) {
        const auto lineFrame = reader.frame(fragments[current], Reader::readTimeout);
        if (!lineFrame) return Reason::currentLineFrameUnavailable;
        line = suggestionRect(*lineFrame);
        rejection.observedCurrentLineWidth = line.width;
        if (std::abs(line.minX() - paragraphFrame.minX()) > Reader::lineOriginTolerance) {
            return Reason::unsupportedCurrentLineOrigin;
        }
        if (std::abs(line.width - expectedLineWidth) > Reader::lineWidthTolerance) return Reason::currentLineWidthLagging;
        return std::nullopt;
    }

    // An earlier line of the paragraph that reaches the column's right edge proves the column;
    // its distance from the edge, or the reason none does.
    std::variant<double, Reason> priorLineAtColumnEdge() {
        bool priorRoleFailed = false;
        bool priorFrameFailed = false;
        for (std::size_t index = 0; index < current; ++index) {
            const auto priorRole = role(fragments[index]);
            if (!priorRole) {
                priorRoleFailed = true;
                continue;
            }
            if (*priorRole != "AXStaticText") continue;
            const auto priorFrame = reader.frame(fragments[index], Reader::readTimeout);
            if (!priorFrame) {
                priorFrameFailed = true;
                continue;
            }
            const double error = std::abs(suggestionRect(*priorFrame).maxX() - paragraphFrame.maxX());
            auto& smallest = rejection.priorLineRightEdgeError;
            if (!smallest || error < *smallest) smallest = error;
            if (error <= Reader::columnEdgeTolerance) return error;
        }
        if (priorRoleFailed) return Reason::priorLineRoleUnavailable;
        if (priorFrameFailed) return Reason::priorLineFrameUnavailable;
        return Reason::priorLineDoesNotReachColumnEdge;
    }
};

}  // namespace

GoogleDocsChromeParagraphColumnProofRead GoogleDocsChromeParagraphColumnProofReader::read(
    const AXUIElement& focusedElement, double expectedInlineWidth, int64_t expectedParagraphCaretUTF16Location,
    int64_t expectedCurrentLineUTF16Length, double expectedCurrentLineWidth, const AXReading<AXUIElement>& reader) {
    using Reason = ColumnReading::Reason;
    using Read = GoogleDocsChromeParagraphColumnProofRead;
    ColumnReading reading{reader, expectedInlineWidth};
    auto& rejection = reading.rejection;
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
    if (const auto reason = reading.findParagraph(focusedElement)) return reject(*reason);
    if (const auto reason = reading.checkParagraph(expectedParagraphCaretUTF16Location)) return reject(*reason);
    if (const auto reason = reading.findCurrentLine(expectedCurrentLineUTF16Length)) return reject(*reason);
    if (const auto reason = reading.checkCurrentLine(expectedCurrentLineWidth)) return reject(*reason);
    GoogleDocsChromeParagraphColumnProof proof{.paragraphColumnWidth = reading.paragraphFrame.width,
                                               .currentLineWidth = reading.line.width,
                                               .priorLineRightEdgeError = std::nullopt};
    if (reading.current == 0) return Read::proven(proof);
    const auto prior = reading.priorLineAtColumnEdge();
    if (const auto* reason = std::get_if<Reason>(&prior)) return reject(*reason);
    proof.priorLineRightEdgeError = std::get<double>(prior);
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
