#pragma once

// Where ghost text goes in a Codex writing field: a zero-width caret after the draft, from the
// selected text marker's bounds when they have a caret's shape, else from the bounds of the empty
// range at the caret; a range over a whole line is turned into a caret by measuring the line's
// text before the caret. A caret that cannot be proved inside the compose frame with room to its
// right gives no placement. The style and line rules are the agent-chat products' shared ones.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/AgentChat/AgentChatPlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexDraftNormalizer.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexFocusedEditableFinder.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterTextStyle.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline {

class CodexPlacementExtractor final {
public:
    using Reader = AXReading<AXUIElement>;

    CodexPlacementExtractor() = delete;

    static constexpr float readTimeout = 0.1f;

    using Candidate = CodexFocusedEditableFinder::FocusedEditableCandidate;

    static std::optional<SuggestionPlacement> extract(const Candidate& candidate, std::string_view draft,
                                                      const CodexTextRange& selectedRange, const Reader& reader);

    // The attributed string's style at the caret, else the element's font dictionary.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const AXUIElement& element,
                                                            const CodexTextRange& selectedRange, const Reader& reader);

    // The character at the selection's start, or the one before a collapsed caret; the first
    // "AXFont" dictionary over its runs decides.
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const AXUIElement& element,
                                                                                const CodexTextRange& selectedRange,
                                                                                const Reader& reader);

    // A marker as tall as it is wide at least, whose left edge is an accepted caret.
    static bool markerHasCaretShape(const SuggestionRect& marker, const SuggestionRect& composeFrame);

private:
    enum class PlacementRectSource { selectedTextMarker,
                                     selectedTextRange };

    static std::optional<SuggestionPlacement> placement(const SuggestionRect& rect, PlacementRectSource source,
                                                        const SurfaceAdapterTextStyle& base, const Candidate& candidate,
                                                        std::string_view draft, const CodexTextRange& selectedRange,
                                                        const Reader& reader);
};

}  // namespace corvaline
