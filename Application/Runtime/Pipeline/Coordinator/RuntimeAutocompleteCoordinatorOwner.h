#pragma once

// What the coordinator asks of the runtime that owns it: the process it serves now, the app's
// root for a read, the revision a read is made under, a reset of the runtime when a read cannot
// begin, and the word that a scheduled refresh applied. The coordinator holds it weakly: once the
// runtime is gone, no process is active, no root is read, nothing resets and no host observation
// is current. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

class RuntimeAutocompleteCoordinatorOwner {
public:
    virtual ~RuntimeAutocompleteCoordinatorOwner() = default;

    virtual std::optional<int32_t> activeProcessIdentifier() const = 0;
    // The app's root element for the process, with whatever the row switches on before a read.
    virtual std::optional<AXUIElement> preparedRoot(int32_t processIdentifier) = 0;
    // Projected and read surfaces share this one sequence.
    virtual uint64_t takeNextRevisionId() = 0;
    virtual Async<void> resetRuntime(std::optional<std::string> surfaceID, std::string reason) = 0;
    // After a scheduled refresh applied what it read.
    virtual Async<void> refreshDidComplete(int32_t processIdentifier, std::string reason) = 0;
};

}  // namespace corvaline
