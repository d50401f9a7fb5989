#include "Apps/WhatsApp/Extraction/WhatsAppPlacementExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

std::optional<SuggestionPlacement> WhatsAppPlacementExtractor::extract(const Candidate& candidate,
                                                                       const WhatsAppTextRange& selectedRange,
                                                                       std::string_view rawDraft,
                                                                       const Reader& reader) {
    if (selectedRange.length != 0) return std::nullopt;
    const int64_t location = selectedRange.location;
    const auto& frame = candidate.frame;
    const auto bounds = [&](int64_t start, int64_t length) -> std::optional<SuggestionRect> {
        const auto read = reader.boundsForTextRange(ax::Range{start, length}, candidate.element, placementReadTimeout);
        if (!read) return std::nullopt;
        return suggestionRect(*read);
    };
    // The first character's box gives the line's height.
    const auto lineReference = bounds(0, 1);
    const bool afterLineBreak = precedingCharacterIsNewline(rawDraft, location);

    std::optional<SuggestionRect> caret;
    if (location > 0 && location <= static_cast<int64_t>(text::utf16Length(rawDraft)) && !afterLineBreak) {
        if (const auto previous = bounds(location - 1, 1)) {
            caret = caretRectFromPreviousGlyph(*previous, lineReference, frame);
        }
        if (!caret) {
            if (const auto next = bounds(location, 1)) {
                caret = caretRectFromLineFragmentStart(*next, lineReference, frame);
            }
        }
    }
    if (!caret) {
        const auto insertion = bounds(location, 0);
        if (!insertion) return std::nullopt;
        caret = caretRectFromInsertionRect(*insertion, frame);
        if (!caret && (afterLineBreak || location == 0)) {
            caret = caretRectFromLineFragmentStart(*insertion, lineReference, frame);
        }
    }
    if (!caret) return std::nullopt;
    return SurfacePlacementRules::placement(*caret, frame, candidate.element,
                                            ax::Range{selectedRange.location, selectedRange.length}, reader,
                                            placementReadTimeout);
}

bool WhatsAppPlacementExtractor::precedingCharacterIsNewline(std::string_view text, int64_t cursorLocationUTF16) {
    const auto units = text::toUTF16(text);
    if (cursorLocationUTF16 < 1 || cursorLocationUTF16 > static_cast<int64_t>(units.size())) return false;
    // A lone surrogate is no line break.
    const char16_t unit = units[static_cast<size_t>(cursorLocationUTF16 - 1)];
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

}  // namespace corvaline
