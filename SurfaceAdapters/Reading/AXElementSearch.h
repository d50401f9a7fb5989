#pragma once

// How a bounded search of the tree for one element ends: the element, a reason the tree could not
// be read (the caller's reason type), nothing found, or the search's bounds reached before it
// could tell.

#include "Accessibility/AXUIElement.h"

#include <variant>

namespace corvaline {

template <class Reason>
struct AXElementSearch {
    struct Found {
        AXUIElement element;
    };
    struct Missing {};
    struct CapacityExceeded {};
    using Outcome = std::variant<Found, Reason, Missing, CapacityExceeded>;
};

}  // namespace corvaline
