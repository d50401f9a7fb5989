#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeVisualLineBoundaryProofReader.h"

#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvaline {

namespace {

using Reader = GoogleDocsChromeVisualLineBoundaryProofReader;

double midY(const SuggestionRect& rect) {
    const auto standard = rect.standardized();
    return standard.y + standard.height / 2;
}

void measureDeltas(GoogleDocsVisualBoundaryProof& proof, const SuggestionRect& bounds, const SuggestionRect& caret) {
    proof.verticalDelta = std::abs(midY(bounds) - midY(caret));
    proof.horizontalDelta = bounds.minX() - caret.minX();
}

}  // namespace

std::optional<GoogleDocsTextRange> Reader::nextVisibleTextRange(int64_t location, std::string_view text) {
    if (location < 0 || static_cast<std::size_t>(location) >= text::utf16Length(text)) return std::nullopt;
    int64_t start = 0;
    for (const auto character : text::graphemes(text)) {
        const auto length = static_cast<int64_t>(text::utf16Length(character));
        if (start >= location) {
            const auto scalars = text::scalars(character);
            if (std::any_of(scalars.begin(), scalars.end(), GoogleDocsBoundaryResolution::isVisibleScalar)) {
                return GoogleDocsTextRange{start, std::max<int64_t>(length, 1)};
            }
        }
        start += length;
    }
    return std::nullopt;
}

double Reader::referenceLineHeight(const SuggestionPlacement& placement, const SuggestionRect& bounds) {
    if (placement.lineHeight && std::isfinite(*placement.lineHeight) && *placement.lineHeight > 0) {
        return *placement.lineHeight;
    }
    const double caretHeight = placement.caretRect.standardized().height;
    const double boundsHeight = bounds.standardized().height;
    if (caretHeight >= 1) return std::max(caretHeight, boundsHeight);
    return std::max(boundsHeight, 1.0);
}

bool Reader::isPlausible(const SuggestionRect& bounds, const SuggestionPlacement& placement) {
    const double lineHeight = referenceLineHeight(placement, bounds);
    return std::abs(midY(bounds) - midY(placement.caretRect)) <= std::max(1.75 * lineHeight, 4.0);
}

GoogleDocsVisualBoundaryProof Reader::decided(GoogleDocsVisualBoundaryProof proof, const NextTextBounds& bounds,
                                              const SuggestionPlacement& placement) {
    const SuggestionRect& caret = placement.caretRect;
    if (!bounds.rect) {
        proof.reason = bounds.failureReason.value_or("missingNextTextBounds");
        proof.nextTextRect = bounds.failureRect;
        proof.nextTextBoundsSource = bounds.source;
        if (bounds.failureRect && isFiniteNonEmpty(*bounds.failureRect)) measureDeltas(proof, *bounds.failureRect, caret);
        return proof;
    }
    const SuggestionRect& rect = *bounds.rect;
    const double lineHeight = referenceLineHeight(placement, rect);
    measureDeltas(proof, rect, caret);
    proof.nextTextRect = rect;
    proof.nextTextBoundsSource = bounds.source;
    if (*proof.verticalDelta > std::max(0.35 * lineHeight, 2.0)) {
        proof.boundaryKind = GoogleDocsComposeBoundaryKind::visualLineEnd;
        proof.reason = "nextTextOnDifferentLine";
    } else if (rect.minX() >= caret.minX() - std::max(0.25 * lineHeight, 2.0)) {
        proof.boundaryKind = GoogleDocsComposeBoundaryKind::midLine;
        proof.reason = "nextTextContinuesOnSameLine";
    } else {
        proof.boundaryKind = GoogleDocsComposeBoundaryKind::visualLineEnd;
        proof.reason = "nextTextResetsLeft";
    }
    return proof;
}

GoogleDocsVisualBoundaryProof GoogleDocsChromeVisualLineBoundaryProofReader::read(
    const Candidate& candidate, GoogleDocsTextRange selectedRange, std::string_view rawAXDocumentText,
    const std::optional<SuggestionPlacement>& placement, const AXReading<AXUIElement>& reader) {
    GoogleDocsVisualBoundaryProof proof;
    if (!placement) {
        proof.reason = "missingPlacement";
        return proof;
    }
    proof.caretRect = placement->caretRect;
    const auto next = nextVisibleTextRange(selectedRange.location, rawAXDocumentText);
    if (!next) {
        proof.reason = "missingNextVisibleText";
        return proof;
    }
    proof.nextRange = next;
    return decided(std::move(proof), nextTextBounds(*next, candidate, *placement, reader), *placement);
}

GoogleDocsChromeVisualLineBoundaryProofReader::NextTextBounds
GoogleDocsChromeVisualLineBoundaryProofReader::nextTextBounds(GoogleDocsTextRange range, const Candidate& candidate,
                                                              const SuggestionPlacement& placement,
                                                              const AXReading<AXUIElement>& reader) {
    const std::pair<std::optional<AXUIElement>, std::string_view> sources[] = {
        {candidate.element, "focusedTextArea"},
        {candidate.pageContentElement, "pageContent"},
        {candidate.editorElement, "editor"},
        {candidate.webArea, "webArea"},
    };
    std::optional<std::pair<SuggestionRect, std::string_view>> implausible;
    std::optional<std::pair<SuggestionRect, std::string_view>> empty;
    for (const auto& [element, source] : sources) {
        if (!element) continue;
        const auto bounds = reader.boundsForTextRange(ax::Range{range.location, range.length}, *element, readTimeout);
        if (!bounds) continue;
        const SuggestionRect rect = suggestionRect(*bounds);
        if (!isFiniteNonEmpty(rect)) {
            if (!empty) empty = std::pair{rect, source};
            continue;
        }
        if (isPlausible(rect, placement)) {
            NextTextBounds found;
            found.rect = rect;
            found.source = std::string(source);
            return found;
        }
        if (!implausible) implausible = std::pair{rect, source};
    }
    NextTextBounds failure;
    if (const auto& seen = implausible ? implausible : empty) {
        failure.failureRect = seen->first;
        failure.source = std::string(seen->second);
        failure.failureReason = implausible ? "implausibleNextTextBounds" : "emptyNextTextBounds";
    }
    return failure;
}

}  // namespace corvaline
