#pragma once

// The message bodies visible above Slack's focused composer, who wrote each one, nearest first
// ranked and listed top to bottom. Reads fail closed: a failed read or an unfamiliar structure in
// the context area makes the whole context unavailable. Main thread; one shared budget of nodes
// for the walk and every message read in it.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Slack/Context/SlackContextTextBlock.h"
#include "Apps/Slack/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corvaline {

class SlackContextTextExtractor final {
public:
    SlackContextTextExtractor() = delete;

    static constexpr float treeTimeout = 0.02f;
    static constexpr float contentTimeout = 0.05f;
    static constexpr int walkDepthLimit = 63;
    static constexpr int nodeBudget = 3000;
    static constexpr size_t walkChildCap = 512;
    static constexpr size_t blockLimit = 120;
    static constexpr size_t messageChildLimit = 128;
    static constexpr int messageDepthLimit = 11;
    static constexpr int messageNodeLimit = 256;
    static constexpr int authorLookBack = 120;
    static constexpr size_t listRowLimit = 512;

    using Evidence = SurfaceContextEvidence<std::vector<SlackContextTextBlock>>;

    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static Evidence extract(const Candidate& candidate, const Reader& reader);

    // The first text of "AXValue", "AXTitle", "AXDescription" that is not blank, untrimmed.
    struct TextRead {
        enum class Kind { text,
                          nothing,
                          failed } kind = Kind::nothing;
        std::string text{};
    };
    static TextRead inlineVisibleText(const AXUIElement& element, const Reader& reader);
};

}  // namespace corvaline
