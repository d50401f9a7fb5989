#pragma once

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <optional>
#include <string>

namespace corvaline {

// The title of an element's window: its "AXWindow", then that window's "AXTitle", each read
// within `timeout`. One rule for the native chat adapters' surface identifiers.
class SurfaceWindowTitle final {
public:
    SurfaceWindowTitle() = delete;

    static std::optional<std::string> of(const AXUIElement& element, const AXReading<AXUIElement>& reader,
                                         float timeout);
};

}  // namespace corvaline
