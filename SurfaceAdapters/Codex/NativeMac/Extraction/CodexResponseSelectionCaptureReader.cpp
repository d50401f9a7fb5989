#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexResponseSelectionCaptureReader.h"

namespace corvaline {

bool CodexResponseSelectionCaptureReader::isValid(const CodexUserTurn& turn) {
    if (const auto* sent = turn.as<CodexUserTurn::Text>()) {
        return !text::trimmingWhiteSpaceAndNewlines(sent->text).empty();
    }
    return turn.as<CodexUserTurn::ResponseAnnotations>()->annotations.count > 0;
}

}  // namespace corvaline
