#pragma once

// Separates the user's own draft from the quoted-reply card in front of it. The composer's value
// starts with the card's text when the user answers a quoted message; the static texts below the
// composer tell which part is whose, the card being the subtree with the "AXApplicationGroup"
// subrole. Anything that cannot be proven gives no observation: the composer is then unreadable
// rather than guessed. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// UTF-16 code units: the composer's "AXSelectedTextRange", or a selection relative to the draft.
using TeamsTextRange = SurfaceTextRange;

struct TeamsComposeDraftObservation {
    std::string draft;
    // Relative to `draft`.
    TeamsTextRange draftSelection;
    // The raw value in front of the draft; only with a quoted-reply card.
    std::optional<TeamsQuotedPrefixEvidence> quotedPrefixEvidence{};
    bool operator==(const TeamsComposeDraftObservation&) const = default;
};

class TeamsComposeDraftExtractor final {
public:
    TeamsComposeDraftExtractor() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float valueReadTimeout = 0.05f;
    static constexpr std::string_view quotedCardSubrole = "AXApplicationGroup";
    static constexpr size_t childCap = 48;
    // Elements examined below the composer over all branches, and levels below it.
    static constexpr int nodeBudget = 48;
    static constexpr int depthLimit = 4;

    using Reader = AXReading<AXUIElement>;

    static std::optional<TeamsComposeDraftObservation> extract(const std::string& rawDraft,
                                                               const TeamsTextRange& selectedRange,
                                                               const AXUIElement& element, const Reader& reader);

    // What one subtree under the composer holds.
    struct BranchObservation {
        bool containsQuotedCard = false;
        // Depth-first pre-order.
        std::vector<std::string> staticTextValues;
    };

    // The draft, its selection and the prefix from the raw value and what the branches hold.
    static std::optional<TeamsComposeDraftObservation> resolve(const std::string& rawDraft,
                                                               const TeamsTextRange& selectedRange,
                                                               const std::vector<BranchObservation>& branches);

    // The longest (in UTF-16 units) of the candidates whose bytes end the raw text; the first of
    // equally long ones.
    static std::optional<std::string> longestSuffix(std::string_view raw, const std::vector<std::string>& candidates);
};

}  // namespace corvaline
