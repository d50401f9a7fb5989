#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeVisualLineBoundaryProofReader.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"

#include <algorithm>
#include <cmath>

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

}  // namespace corvaline
