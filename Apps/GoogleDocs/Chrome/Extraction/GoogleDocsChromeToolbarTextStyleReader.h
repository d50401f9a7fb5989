#pragma once

// Reads the text style at the caret from the Docs toolbar in Chrome: the selected font family,
// the size in document points, the zoom and the bold, italic and underline states. It works on
// the toolbar controls editor discovery attached to the candidate and searches nothing else;
// both descents are bounded by depth 5 and the first 12 children of each element. Stateless;
// every read takes 0.025 s.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyle.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsChromeToolbarTextStyleReader final {
public:
    GoogleDocsChromeToolbarTextStyleReader() = delete;

    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;

    static constexpr float readTimeout = 0.025f;
    static constexpr int deepestDepth = 5;
    static constexpr std::size_t childLimit = 12;

    static GoogleDocsChromeToolbarTextStyleRead read(const Candidate& candidate, const AXReading<AXUIElement>& reader);

    // The selected menu item's value or title under the font-family control.
    static std::optional<std::string> selectedFontName(const AXUIElement& element, const AXReading<AXUIElement>& reader,
                                                       int depth);

    // The first positive number the element or a descendant shows; with `requiresPercent` only
    // texts that hold a "%" count.
    static std::optional<double> numericValue(const AXUIElement& element, bool requiresPercent,
                                              const AXReading<AXUIElement>& reader, int depth);

    // A font of the name at the size exists, with no substitute.
    static bool fontIsAvailable(std::string_view fontName, double pointSize);
};

}  // namespace corvaline
