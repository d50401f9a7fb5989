#pragma once

// Where ghost text goes in WhatsApp's composer. The bounds the composer reports for a range may
// be a thin insertion caret, a glyph or a whole line fragment, so several rectangles are tried in
// a fixed order and the first usable one becomes a zero-width caret: after the glyph before the
// caret, at the start of the fragment after it, else the insertion point itself. Main thread,
// stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/WhatsApp/Extraction/WhatsAppFocusedEditableFinder.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline {

// UTF-16 code units of the draft, as "AXSelectedTextRange" gives them.
using WhatsAppTextRange = SurfaceTextRange;

class WhatsAppPlacementExtractor final {
public:
    WhatsAppPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    using Candidate = WhatsAppFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static std::optional<SuggestionPlacement> extract(const Candidate& candidate,
                                                      const WhatsAppTextRange& selectedRange,
                                                      std::string_view rawDraft, const Reader& reader);

    // Finite, a width of at least 0 and a height above 0.
    static bool isValid(const SuggestionRect& rect) {
        return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
               std::isfinite(rect.height) && rect.width >= 0 && rect.height > 0;
    }

    // Wider than tall, or far wider than one character of the line.
    static bool isLineFragmentRect(const SuggestionRect& rect, const std::optional<SuggestionRect>& lineReference) {
        if (!isValid(rect)) return false;
        if (rect.width > rect.height) return true;
        return lineReference && isValid(*lineReference) && lineReference->width > 0 &&
               2 * lineReference->width < rect.width;
    }

    static std::optional<SuggestionRect> caretRectFromPreviousGlyph(const SuggestionRect& rect,
                                                                    const std::optional<SuggestionRect>& lineReference,
                                                                    const SuggestionRect& composeFrame) {
        if (!isValid(rect) || isLineFragmentRect(rect, lineReference)) return std::nullopt;
        return bottomAlignedCaret(rect.x + rect.width, rect, lineReference, composeFrame);
    }

    static std::optional<SuggestionRect> caretRectFromLineFragmentStart(
        const SuggestionRect& rect, const std::optional<SuggestionRect>& lineReference,
        const SuggestionRect& composeFrame) {
        if (!isLineFragmentRect(rect, lineReference)) return std::nullopt;
        return bottomAlignedCaret(rect.x, rect, lineReference, composeFrame);
    }

    // A thin insertion caret, at most as wide as it is tall.
    static std::optional<SuggestionRect> caretRectFromInsertionRect(const SuggestionRect& rect,
                                                                    const SuggestionRect& composeFrame) {
        if (!std::isfinite(rect.width) || !std::isfinite(rect.height) || !(rect.height > 0)) return std::nullopt;
        if (rect.width < 0 || rect.width > rect.height) return std::nullopt;
        const SuggestionRect caret{rect.x, rect.y, 0, rect.height};
        if (SurfacePlacementRules::caretRectRejectionReason(caret, composeFrame)) return std::nullopt;
        return caret;
    }

    // Whether the UTF-16 unit before the caret is a line break.
    static bool precedingCharacterIsNewline(std::string_view text, int64_t cursorLocationUTF16);

private:
    // A caret at x whose bottom is the rectangle's, as tall as the line's first character when
    // that reads usable.
    static std::optional<SuggestionRect> bottomAlignedCaret(double x, const SuggestionRect& rect,
                                                            const std::optional<SuggestionRect>& lineReference,
                                                            const SuggestionRect& composeFrame) {
        const double height = lineReference && isValid(*lineReference) ? lineReference->height : rect.height;
        const double y = rect.y + rect.height - height;
        if (!(height > 0) || !std::isfinite(y)) return std::nullopt;
        const SuggestionRect caret{x, y, 0, height};
        if (SurfacePlacementRules::caretRectRejectionReason(caret, composeFrame)) return std::nullopt;
        return caret;
    }
};

}  // namespace corvaline
