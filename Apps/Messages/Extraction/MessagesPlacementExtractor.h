#pragma once

// The collapsed caret of the Messages compose field as a placement for ghost text.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Messages/Extraction/MessagesFocusedEditableFinder.h"
#include "Apps/Messages/Extraction/MessagesTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>

namespace corvaline {

class MessagesPlacementExtractor final {
public:
    MessagesPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    static std::optional<SuggestionPlacement> extract(const MessagesFocusedEditableFinder::FocusedEditableCandidate& candidate,
                                                      const MessagesTextRange& selectedRange,
                                                      const AXReading<AXUIElement>& reader);
};

}  // namespace corvaline
