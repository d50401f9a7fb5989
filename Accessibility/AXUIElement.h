#pragma once

#include "Platform/Accessibility/AXElement.h"

namespace corvaline {

// The live readers' and writers' element: a reference to an element of another
// application, with its own messaging timeout.
using AXUIElement = ax::Element;

}  // namespace corvaline
