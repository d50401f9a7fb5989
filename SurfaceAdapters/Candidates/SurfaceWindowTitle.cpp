#include "SurfaceAdapters/Candidates/SurfaceWindowTitle.h"

namespace corvaline {

std::optional<std::string> SurfaceWindowTitle::of(const AXUIElement& element, const AXReading<AXUIElement>& reader,
                                                  float timeout) {
    const auto window = reader.elementAttribute("AXWindow", element, timeout);
    if (!window) return std::nullopt;
    return reader.stringAttribute("AXTitle", *window, timeout);
}

}  // namespace corvaline
