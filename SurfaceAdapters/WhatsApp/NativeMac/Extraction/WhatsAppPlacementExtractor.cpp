#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppPlacementExtractor.h"

namespace corvaline {

bool WhatsAppPlacementExtractor::precedingCharacterIsNewline(std::string_view text, int64_t cursorLocationUTF16) {
    const auto units = text::toUTF16(text);
    if (cursorLocationUTF16 < 1 || cursorLocationUTF16 > static_cast<int64_t>(units.size())) return false;
    // A lone surrogate is no line break.
    const char16_t unit = units[static_cast<size_t>(cursorLocationUTF16 - 1)];
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

}  // namespace corvaline
