#include "SurfaceAdapters/Output/NativeMacCaretPositioning.h"

#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <cstdint>

namespace corvaline {

bool NativeMacCaretPositionerSteps::moveCaretToDraftEnd(const AXUIElement& element, std::string_view draft) {
    const auto range = ax::boxRange(ax::Range{static_cast<int64_t>(text::utf16Length(draft)), 0});
    if (!range) return false;
    ax::setMessagingTimeout(element, messagingTimeout);
    return ax::setAttributeValue(element, "AXSelectedTextRange", *range) == ax::success;
}

bool NativeMacCaretMoveRules::shouldMoveCaretBeforeInjection(const SuggestionSurfaceState& liveSurface,
                                                             const SuggestionSurfaceState& currentProof,
                                                             const SuggestionSurfaceState& renderedProof) {
    const bool bothLive = currentProof.proofKind == SuggestionSurfaceProofKind::live &&
                          renderedProof.proofKind == SuggestionSurfaceProofKind::live;
    const bool sameSurface =
        liveSurface.surfaceID == currentProof.surfaceID && currentProof.surfaceID == renderedProof.surfaceID;
    const bool sameDraft = SuggestionTextBytes::equals(liveSurface.draft, currentProof.draft) &&
                           SuggestionTextBytes::equals(currentProof.draft, renderedProof.draft);
    return !(bothLive && sameSurface && sameDraft);
}

}  // namespace corvaline
