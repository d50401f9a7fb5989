#pragma once

// The browser page a runtime adapter acted on, and whether it is still the one in front.
// Main thread only.

#include "SurfaceAdapters/Browser/BrowserHostObservation.h"

#include <memory>
#include <optional>

namespace corvaline {

class BrowserHostObservationBinding final {
public:
    static std::shared_ptr<BrowserHostObservationBinding> make();

    const std::shared_ptr<const BrowserHostObservation>& observation() const { return observation_; }

    void bind(std::shared_ptr<const BrowserHostObservation> observation);
    void clear();

    std::optional<BrowserHostRouteEvidence> routeEvidence() const;
    // Only for available evidence.
    std::optional<BrowserHostRouteProof> routeProof() const;

    std::optional<AXUIElement> validatedRoot(int32_t processIdentifier) const;
    bool isCurrent(int32_t processIdentifier) const;
    // After the host changed its text the browser may have replaced the focused element: binds
    // the new element when it lies in the same web area of the same window with the same URL.
    bool advanceFocusedElementAfterTextMutation(int32_t processIdentifier);

private:
    BrowserHostObservationBinding() = default;

    static bool validatesProcessIdentity(const BrowserHostProcessIdentity& identity);
    static bool validates(const BrowserHostObservation& observation);

    std::shared_ptr<const BrowserHostObservation> observation_;
};

}  // namespace corvaline
