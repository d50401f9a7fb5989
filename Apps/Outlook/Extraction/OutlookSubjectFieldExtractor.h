#pragma once

// Finds the message's one subject field near the body: the body's sixth ancestor must be the
// compose window's split group, and a shallow walk of it must meet exactly one subject field.
// Stateless; main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <optional>

namespace corvaline {

class OutlookSubjectFieldExtractor final {
public:
    OutlookSubjectFieldExtractor() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float valueReadTimeout = 0.05f;
    static constexpr int scopeAncestorCount = 6;
    static constexpr AXTreeWalkBounds subjectSearch{.depthLimit = 2, .nodeBudget = 64, .childCap = 160};

    using Reader = AXReading<AXUIElement>;

    // Absent on any failure: no scope, a failed read, a second subject field, an exhausted
    // budget, too many children, or a subject field without a value. An empty subject is one.
    static std::optional<OutlookSubjectFieldEvidence> evidence(const AXUIElement& editor, const Reader& reader);
};

}  // namespace corvaline
