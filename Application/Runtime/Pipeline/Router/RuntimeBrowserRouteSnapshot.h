#pragma once

// One observation of a browser's focused page, as the router hands it to the browser products.
// The observation is shared and immutable; copies of a snapshot share it.

#include "Platform/Core/CaseVariant.h"
#include "SurfaceAdapters/Browser/BrowserHostObservation.h"

#include <memory>
#include <string>
#include <variant>

namespace corvaline {

// Whether the observed page can be routed: its URL, or why it cannot be read.
struct RuntimeBrowserRouteAvailability {
    struct Available {
        std::string url;
        bool operator==(const Available&) const = default;
    };
    struct Unavailable {
        BrowserHostObservationUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Available, Unavailable> value;

    static RuntimeBrowserRouteAvailability available(std::string url);
    static RuntimeBrowserRouteAvailability unavailable(BrowserHostObservationUnavailableReason reason);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const RuntimeBrowserRouteAvailability&) const = default;
};
extern template class CaseVariant<
    RuntimeBrowserRouteAvailability::Available, RuntimeBrowserRouteAvailability::Unavailable>;

struct RuntimeBrowserRouteSnapshot {
    std::shared_ptr<const BrowserHostObservation> observation;

    RuntimeBrowserRouteAvailability availability() const;
    bool isAvailable() const;

    // Whether `newer` observes the same browser host in the same place. Not symmetric: call it on
    // the snapshot already in force. When this one knows the selected address-field route, the
    // newer one must know the same route (and tab); otherwise both must name the same focused
    // element, and a web area the newer one names must be this one's too.
    bool hasSameHostIdentity(const RuntimeBrowserRouteSnapshot& newer) const;
};

}  // namespace corvaline
