#pragma once

// One snapshot of a browser's focused page: which process (and launch), which window, focused
// element, web area, address field and selected tab, by stable accessibility identity, and the
// page URL. Immutable.

#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

struct BrowserHostProcessIdentity {
    int32_t processIdentifier = 0;
    // The bundle identifier the caller asked for, not the one read.
    std::string targetBundleId{};
    // Seconds since 1 January 2001.
    std::optional<double> launchDateReferenceInterval{};
    bool operator==(const BrowserHostProcessIdentity&) const = default;
};

struct BrowserHostFocusIdentity {
    std::optional<std::string> focusedWindowIdentity{};
    std::optional<std::string> focusedElementIdentity{};
    std::optional<std::string> focusedWebAreaIdentity{};
    std::optional<std::string> selectedRouteIdentity{};
    std::optional<std::string> selectedTabIdentity{};
    bool operator==(const BrowserHostFocusIdentity&) const = default;
};

struct BrowserHostRouteProof {
    std::string url;
    bool operator==(const BrowserHostRouteProof&) const = default;
};

enum class BrowserHostObservationUnavailableReason {
    processUnavailable,
    processLaunchIdentityUnavailable,
    processBundleMismatch,
    focusedElementMissing,
    focusedWindowMissing,
    focusedWebAreaMissing,
    focusedIdentityUnavailable,
    routeURLMissing,
};

std::string_view name(BrowserHostObservationUnavailableReason reason);
template <> struct RawValueCases<BrowserHostObservationUnavailableReason> {
    using R = BrowserHostObservationUnavailableReason;
    static constexpr std::array all{R::processUnavailable, R::processLaunchIdentityUnavailable,
                                    R::processBundleMismatch, R::focusedElementMissing,
                                    R::focusedWindowMissing, R::focusedWebAreaMissing,
                                    R::focusedIdentityUnavailable, R::routeURLMissing};
};

struct BrowserHostRouteEvidence {
    struct Available {
        BrowserHostRouteProof proof;
        bool operator==(const Available&) const = default;
    };
    struct Unavailable {
        BrowserHostObservationUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Available, Unavailable> value;

    static BrowserHostRouteEvidence available(BrowserHostRouteProof proof);
    static BrowserHostRouteEvidence unavailable(BrowserHostObservationUnavailableReason reason);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const BrowserHostRouteEvidence&) const = default;
};
extern template class CaseVariant<BrowserHostRouteEvidence::Available, BrowserHostRouteEvidence::Unavailable>;

struct BrowserHostObservation {
    BrowserHostProcessIdentity processIdentity;
    BrowserHostFocusIdentity focusIdentity;
    BrowserHostRouteEvidence routeEvidence;
    AXUIElement root;
    std::optional<AXUIElement> focusedWebArea{};
    std::optional<AXUIElement> selectedRouteElement{};
    // Kept only together with an address field.
    std::optional<AXUIElement> selectedTabElement{};
};

}  // namespace corvaline
