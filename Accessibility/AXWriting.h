#pragma once

#include "Accessibility/AXTextWriteResult.h"

#include <string_view>

namespace corvaline {

// Writes text into another application's element through the accessibility
// interface, reporting what the host answered.
template <class Element>
class AXWriting {
public:
    virtual ~AXWriting() = default;

    // Replaces the element's selected text (inserts at the caret when nothing is
    // selected).
    virtual AXTextWriteResult setSelectedText(std::string_view text, const Element& element, float timeout) const = 0;
};

}  // namespace corvaline
