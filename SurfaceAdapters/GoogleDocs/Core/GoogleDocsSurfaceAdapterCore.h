#pragma once

// The reading core the Docs facades share, written once against the host interface. The reads
// join it as they are built; these helpers serve the facts, cache and tracking reads.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSelectionResolution.h"

namespace corvaline {

class GoogleDocsSurfaceAdapterCore final {
public:
    static constexpr float selectionReadTimeout = 0.03f;
    static constexpr float parentReadTimeout = 0.025f;

    // Without a proven terminal boundary nothing is read. With one, the caret read again must be
    // the reported range.
    template <class Element>
    static bool terminalSelectionRemainedStable(const GoogleDocsSelectionResolution& resolution,
                                                const GoogleDocsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                                const AXReading<Element>& reader) {
        if (!resolution.terminalBoundaryRead.is<GoogleDocsTerminalBoundaryRead::Proven>()) return true;
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, selectionReadTimeout);
        return range && range->location == resolution.reportedSelectedRange.location &&
               range->length == resolution.reportedSelectedRange.length;
    }

    // The start element and its first 17 ancestors are compared with the target.
    template <class Element>
    static bool focusChain(const Element& start, const Element& target, const AXReading<Element>& reader) {
        std::optional<Element> current = start;
        for (int compared = 0; compared < 18 && current; ++compared) {
            if (reader.elementsEqual(*current, target)) return true;
            current = reader.elementAttribute("AXParent", *current, parentReadTimeout);
        }
        return false;
    }
};

}  // namespace corvaline
