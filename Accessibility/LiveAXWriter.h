#pragma once

#include "Accessibility/AXUIElement.h"
#include "Accessibility/AXWriting.h"

namespace corvaline {

// One set of "AXSelectedText" with the caller's timeout; no read-back, no retry.
class LiveAXWriter final : public AXWriting<AXUIElement> {
public:
    using Element = AXUIElement;

    AXTextWriteResult setSelectedText(std::string_view text, const Element& element, float timeout) const override;
};

}  // namespace corvaline
