#pragma once

// Puts a composer's caret at the end of its draft before accepted text is typed, for the
// executors whose host may hold the caret elsewhere while the draft is proven. Main thread only.

#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <string_view>

namespace corvaline {

class NativeMacCaretPositioning {
public:
    virtual ~NativeMacCaretPositioning() = default;

    // Whether the element took the new caret.
    virtual bool moveCaretToDraftEnd(const AXUIElement& element, std::string_view draft) const = 0;
};

struct NativeMacCaretPositionerSteps {
    NativeMacCaretPositionerSteps() = delete;

    static constexpr float messagingTimeout = 0.1f;

    // Sets "AXSelectedTextRange" to the empty range after the draft's UTF-16 units; the element
    // keeps the 0.1 s messaging timeout afterwards. False when the range cannot be boxed or the
    // element refuses the set.
    static bool moveCaretToDraftEnd(const AXUIElement& element, std::string_view draft);
};

struct NativeMacCaretMoveRules {
    NativeMacCaretMoveRules() = delete;

    // Moves unless the current and the rendered proof are both live, the live surface and both
    // proofs name one surface, and the live draft, the current proof's and the rendered proof's
    // are byte-equal: a projected proof, a new surface or any draft difference moves the caret.
    static bool shouldMoveCaretBeforeInjection(const SuggestionSurfaceState& liveSurface,
                                               const SuggestionSurfaceState& currentProof,
                                               const SuggestionSurfaceState& renderedProof);
};

// A product's positioner (`Positioning` is the product's interface); it has no state.
template <class Positioning>
class NativeMacDraftEndCaretPositioner : public Positioning {
public:
    bool moveCaretToDraftEnd(const AXUIElement& element, std::string_view draft) const override {
        return NativeMacCaretPositionerSteps::moveCaretToDraftEnd(element, draft);
    }
};

}  // namespace corvaline
