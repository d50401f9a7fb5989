#include "SurfaceAdapters/Projection/SurfaceAdapterSuggestionSurfaceProjector.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

namespace {

constexpr double caretTolerance = 0.25;
constexpr size_t lineTailCharacters = 64;

bool containsNewline(std::string_view text) {
    for (const auto character : text::graphemes(text)) {
        if (text::isNewlineCharacter(character)) return true;
    }
    return false;
}

// The placement with its caret moved by `advance` (negative: left), or absent when the caret
// would leave the compose frame.
std::optional<SuggestionPlacement> movedCaret(const SuggestionPlacement& placement, double advance) {
    SuggestionPlacement moved = placement;
    moved.caretRect.x = placement.caretRect.x + advance;
    const double minX = moved.caretRect.minX();
    if (!std::isfinite(minX)) return std::nullopt;
    if (minX < placement.composeFrame.minX() - caretTolerance) return std::nullopt;
    if (moved.caretRect.maxX() > placement.composeFrame.maxX() + caretTolerance) return std::nullopt;
    moved.remainingInlineWidth = std::max(placement.remainingInlineWidth - advance, 0.0);
    return moved;
}

}  // namespace

std::string_view SurfaceAdapterSuggestionSurfaceProjector::currentLineTail(std::string_view text) {
    // Characters of the last line, from the end back to the last newline character, at most
    // `lineTailCharacters` of them.
    std::size_t start = text.size();
    std::size_t taken = 0;
    text::forEachGraphemeFromEnd(text, [&](std::string_view character) {
        if (taken == lineTailCharacters || text::isNewlineCharacter(character)) return false;
        start -= character.size();
        ++taken;
        return true;
    });
    return text.substr(start);
}

std::optional<double> SurfaceAdapterSuggestionSurfaceProjector::contextualAdvance(
    std::string_view prefix, std::string_view text, const SuggestionPlacement& placement,
    const ContextualAdvanceMeasurer& measurer) {
    if (text.empty()) return 0.0;
    if (measurer) {
        const auto width = measurer(prefix, text, placement);
        if (!width || !std::isfinite(*width) || *width < 0) return std::nullopt;
        return width;
    }
    double pointSize = desktop::Font::systemFontSize();
    if (placement.fontSize) {
        pointSize = *placement.fontSize;
    } else if (placement.lineHeight) {
        pointSize = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(placement.fontName,
                                                                                    *placement.lineHeight)
                        .value_or(desktop::Font::systemFontSize());
    }
    const auto font = AppKitSuggestionFontResolver::font(placement.fontName, pointSize);
    if (!font) return std::nullopt;
    std::string combined(prefix);
    combined.append(text);
    const double before = font->width(prefix);
    const double after = font->width(combined);
    const double advance = after - before;
    if (!std::isfinite(before) || !std::isfinite(after) || !std::isfinite(advance) || advance < 0) return std::nullopt;
    return advance;
}

std::optional<SuggestionPlacement> SurfaceAdapterSuggestionSurfaceProjector::projectedInsertionPlacement(
    const SuggestionSurfaceState& base, std::string_view insertedText, const ContextualAdvanceMeasurer& measurer) {
    const auto* placement = base.readyPlacement();
    if (!placement || containsNewline(insertedText)) return std::nullopt;
    const auto advance = contextualAdvance(currentLineTail(base.draft), insertedText, *placement, measurer);
    if (!advance || *advance > placement->remainingInlineWidth + caretTolerance) return std::nullopt;
    return movedCaret(*placement, *advance);
}

std::optional<SuggestionSurfaceState> SurfaceAdapterSuggestionSurfaceProjector::projectKeystroke(
    const SuggestionSurfaceState& base, uint64_t toRevisionId, const std::optional<std::string>& insertedText,
    int64_t deletedCount, SuggestionKeystrokeProjectionDisplayReadiness displayReadiness,
    const ContextualAdvanceMeasurer& contextualAdvanceMeasurer) {
    const bool preserve = displayReadiness == SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
    if (insertedText && !insertedText->empty() && deletedCount == 0) {
        std::optional<SuggestionPlacement> placement;
        if (preserve) placement = projectedInsertionPlacement(base, *insertedText, contextualAdvanceMeasurer);
        // The base's buffer copied once, its UTF-16 length carried over. The read after the key
        // finds these bytes when the app typed what was projected, and then shares this buffer.
        SharedText draft = base.draft;
        draft += *insertedText;
        SharedText::expect(draft);
        return makeSurface(base, toRevisionId, std::move(draft), std::move(placement));
    }
    if (!insertedText && deletedCount >= 1) {
        const auto deletedTail = text::lastGraphemes(base.draft, static_cast<size_t>(deletedCount));
        if (!deletedTail) return std::nullopt;
        const size_t cut = base.draft.size() - deletedTail->size();
        std::string draft = base.draft.substr(0, cut);
        const std::string_view deleted = std::string_view(base.draft).substr(cut);
        std::optional<SuggestionPlacement> placement;
        if (const auto* ready = base.readyPlacement(); preserve && ready && !containsNewline(deleted)) {
            const auto advance =
                contextualAdvance(currentLineTail(draft), deleted, *ready, contextualAdvanceMeasurer);
            if (advance) placement = movedCaret(*ready, -*advance);
        }
        return makeSurface(base, toRevisionId, std::move(draft), std::move(placement));
    }
    return std::nullopt;
}

SuggestionSurfaceState SurfaceAdapterSuggestionSurfaceProjector::projectAcceptedText(
    std::string_view acceptedText, const SuggestionSurfaceState& base,
    const ContextualAdvanceMeasurer& contextualAdvanceMeasurer) {
    SharedText draft = base.draft;
    draft += acceptedText;
    auto placement = projectedInsertionPlacement(base, acceptedText, contextualAdvanceMeasurer);
    return makeSurface(base, base.revisionId, std::move(draft), std::move(placement));
}

SuggestionSurfaceState SurfaceAdapterSuggestionSurfaceProjector::nonRenderableAcceptedSurface(
    std::string_view acceptedText, const SuggestionSurfaceState& base) {
    SharedText draft = base.draft;
    draft += acceptedText;
    return makeSurface(base, base.revisionId, std::move(draft), std::nullopt);
}

SuggestionSurfaceState SurfaceAdapterSuggestionSurfaceProjector::makeSurface(
    const SuggestionSurfaceState& base, uint64_t revisionId, SharedText draft,
    std::optional<SuggestionPlacement> placement) {
    SharedText projectionBase = base.proofKind == SuggestionSurfaceProofKind::projected && base.projectionBaseDraft
                                    ? *base.projectionBaseDraft
                                    : base.draft;
    if (!draft.beginsWith(projectionBase)) projectionBase = draft;
    const bool hasPlacement = placement.has_value();
    return SuggestionSurfaceState{
        .surfaceID = base.surfaceID,
        .revisionId = revisionId,
        .surroundingContextObservationRevision = base.surroundingContextObservationRevision,
        .draft = std::move(draft),
        .placementReadiness = SuggestionPlacementReadiness::forPlacement(std::move(placement)),
        .canInject = hasPlacement && base.canInject,
        .proofKind = SuggestionSurfaceProofKind::projected,
        .projectionBaseDraft = std::move(projectionBase),
    };
}

}  // namespace corvaline
