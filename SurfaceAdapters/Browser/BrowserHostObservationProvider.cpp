#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"

#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"

#include <map>
#include <set>

namespace corvaline {

namespace {

constexpr std::string_view chromeBundleId = chromeBrowserHost.bundleId;
constexpr size_t activationTableLimit = 16;
constexpr int64_t maximumActivationAttempts = 2;
// 1 January 2001 in seconds since 1970.
constexpr double referenceDateSince1970 = 978307200;

struct ActivationTables {
    std::set<BrowserProcessIdentity> successes;
    std::map<BrowserProcessIdentity, ChromiumActivationRetryState> retryStates;
};

ActivationTables& activationTables() {
    static ActivationTables tables;
    return tables;
}

std::optional<std::string> identity(const LiveAXReader& reader, const std::optional<AXUIElement>& element) {
    if (!element) return std::nullopt;
    return reader.stableIdentity(*element);
}

struct FocusPair {
    std::optional<AXUIElement> element;
    std::optional<AXUIElement> window;
};

FocusPair readFocus(const LiveAXReader& reader, const AXUIElement& root) {
    return FocusPair{
        .element = reader.elementAttribute("AXFocusedUIElement", root, BrowserHostObservationProvider::readTimeout),
        .window = reader.elementAttribute("AXFocusedWindow", root, BrowserHostObservationProvider::readTimeout),
    };
}

BrowserFocusScope focusScope(const LiveAXReader& reader, const FocusPair& pair) {
    return BrowserFocusScope{.focusedWindowIdentity = identity(reader, pair.window),
                             .focusedElementIdentity = identity(reader, pair.element)};
}

struct Discovery {
    std::optional<AXUIElement> webArea;
    std::optional<BrowserHostSelectedRoute> route;
    std::optional<std::string> url;
};

Discovery discover(const LiveAXReader& reader, const FocusPair& pair) {
    Discovery found;
    if (pair.element) {
        found.webArea = BrowserHostURLExtractor::focusedWebArea(*pair.element, reader);
        if (found.webArea) {
            found.url = BrowserHostURLExtractor::normalizedURLString(
                reader.stringAttribute("AXURL", *found.webArea, BrowserHostObservationProvider::readTimeout));
            if (found.url) return found;
        }
    }
    if (pair.window) {
        found.route = BrowserHostURLExtractor::findSelectedTabAddressRoute(*pair.window, reader);
        if (found.route) found.url = found.route->url;
    }
    return found;
}

void prepareRetryState(const BrowserProcessIdentity& key, const BrowserFocusScope& scope) {
    auto& states = activationTables().retryStates;
    const auto found = states.find(key);
    if (found != states.end() && found->second.focusScope == scope) return;
    states.insert_or_assign(key, ChromiumActivationRetryState{.focusScope = scope, .attemptCount = 0});
}

bool attemptChromiumActivation(const AXUIElement& root, const BrowserProcessIdentity& key) {
    auto& tables = activationTables();
    const auto found = tables.retryStates.find(key);
    if (found == tables.retryStates.end() || found->second.attemptCount >= maximumActivationAttempts) return false;
    // Counted before the call, so an activation that never answers still uses up its attempt.
    found->second.attemptCount += 1;
    const auto report = LiveAXHostAccessibilityBridgeActivator{}.activateChromiumAccessibility(
        root, BrowserHostObservationProvider::activationTimeout, false);
    if (!report.isEnabled()) return false;
    tables.successes.insert(key);
    tables.retryStates.erase(key);
    return report.didEnableEnhancedUserInterface();
}

std::optional<int64_t> attemptCount(const BrowserProcessIdentity& key) {
    const auto& states = activationTables().retryStates;
    const auto found = states.find(key);
    if (found == states.end()) return std::nullopt;
    return found->second.attemptCount;
}

BrowserHostRouteEvidence routeEvidence(const std::optional<desktop::RunningApplication>& app,
                                       std::string_view targetBundleId, const FocusPair& pair,
                                       const Discovery& discovery, const BrowserHostFocusIdentity& identities,
                                       bool stable) {
    using Reason = BrowserHostObservationUnavailableReason;
    const auto unavailable = [](Reason reason) { return BrowserHostRouteEvidence::unavailable(reason); };
    if (!app) return unavailable(Reason::processUnavailable);
    if (!app->launchDate) return unavailable(Reason::processLaunchIdentityUnavailable);
    if (!app->bundleIdentifier || !text::canonicallyEquivalent(*app->bundleIdentifier, targetBundleId)) {
        return unavailable(Reason::processBundleMismatch);
    }
    if (!pair.window) return unavailable(Reason::focusedWindowMissing);
    if (!identities.focusedWindowIdentity || !stable) return unavailable(Reason::focusedIdentityUnavailable);
    if (discovery.url && (identities.focusedWebAreaIdentity || identities.selectedRouteIdentity)) {
        return BrowserHostRouteEvidence::available(BrowserHostRouteProof{.url = *discovery.url});
    }
    if (!discovery.url && discovery.route && identities.selectedRouteIdentity) {
        return unavailable(Reason::routeURLMissing);
    }
    if (!pair.element && !discovery.route) return unavailable(Reason::focusedElementMissing);
    if (!discovery.webArea && !discovery.route) return unavailable(Reason::focusedWebAreaMissing);
    if (!identities.focusedElementIdentity) return unavailable(Reason::focusedIdentityUnavailable);
    if (!identities.focusedWebAreaIdentity && !identities.selectedRouteIdentity) {
        return unavailable(Reason::focusedIdentityUnavailable);
    }
    return unavailable(Reason::routeURLMissing);
}

}  // namespace

std::string_view name(BrowserHostObservationUnavailableReason reason) {
    using Reason = BrowserHostObservationUnavailableReason;
    switch (reason) {
        case Reason::processUnavailable: return "processUnavailable";
        case Reason::processLaunchIdentityUnavailable: return "processLaunchIdentityUnavailable";
        case Reason::processBundleMismatch: return "processBundleMismatch";
        case Reason::focusedElementMissing: return "focusedElementMissing";
        case Reason::focusedWindowMissing: return "focusedWindowMissing";
        case Reason::focusedWebAreaMissing: return "focusedWebAreaMissing";
        case Reason::focusedIdentityUnavailable: return "focusedIdentityUnavailable";
        case Reason::routeURLMissing: return "routeURLMissing";
    }
    return "processUnavailable";
}

double BrowserHostObservationProvider::referenceInterval(Date date) {
    return date.secondsSince1970 - referenceDateSince1970;
}

bool BrowserHostObservationProvider::hasChromiumActivationSucceeded(const BrowserProcessIdentity& identity) {
    return activationTables().successes.count(identity) > 0;
}

std::optional<ChromiumActivationRetryState> BrowserHostObservationProvider::chromiumActivationRetryState(
    const BrowserProcessIdentity& identity) {
    const auto& states = activationTables().retryStates;
    const auto found = states.find(identity);
    if (found == states.end()) return std::nullopt;
    return found->second;
}

void BrowserHostObservationProvider::resetChromiumActivationState() { activationTables() = ActivationTables{}; }

std::shared_ptr<const BrowserHostObservation> BrowserHostObservationProvider::observe(int32_t processIdentifier,
                                                                                      std::string_view targetBundleId) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const LiveAXReader reader;
    const auto root = AXUIElement::application(processIdentifier);
    const auto app = desktop::Workspace::runningApplication(processIdentifier);
    const BrowserProcessIdentity key{.processIdentifier = processIdentifier,
                                     .launchDate = app ? app->launchDate : std::nullopt};
    const bool isChrome = targetBundleId == chromeBundleId;

    auto& tables = activationTables();
    if (tables.successes.size() + tables.retryStates.size() >= activationTableLimit && tables.successes.count(key) == 0 &&
        tables.retryStates.count(key) == 0) {
        tables = ActivationTables{};
    }

    auto pair = readFocus(reader, root);
    if (isChrome && tables.successes.count(key) == 0) {
        prepareRetryState(key, focusScope(reader, pair));
        if (attemptCount(key) == 0 && attemptChromiumActivation(root, key)) pair = readFocus(reader, root);
    }

    auto discovery = discover(reader, pair);
    if (isChrome && !discovery.url && tables.successes.count(key) == 0) {
        if (const auto attempts = attemptCount(key); attempts && *attempts < maximumActivationAttempts) {
            attemptChromiumActivation(root, key);
            pair = readFocus(reader, root);
            discovery = discover(reader, pair);
        }
    }

    if (auto second = readFocus(reader, root); focusScope(reader, second) != focusScope(reader, pair)) {
        pair = std::move(second);
        discovery = discover(reader, pair);
    }

    bool stable = true;
    if (auto third = readFocus(reader, root); focusScope(reader, third) != focusScope(reader, pair)) {
        stable = false;
        const auto oldWindow = identity(reader, pair.window);
        const auto newWindow = identity(reader, third.window);
        const auto newWebArea =
            third.element ? BrowserHostURLExtractor::focusedWebArea(*third.element, reader) : std::nullopt;
        const auto oldWebAreaIdentity = identity(reader, discovery.webArea);
        const auto newWebAreaIdentity = identity(reader, newWebArea);
        if (oldWindow && newWindow && *oldWindow == *newWindow && oldWebAreaIdentity && newWebAreaIdentity &&
            *oldWebAreaIdentity == *newWebAreaIdentity && discovery.url) {
            const auto newURL =
                BrowserHostURLExtractor::normalizedURLString(reader.stringAttribute("AXURL", *newWebArea, readTimeout));
            if (newURL == discovery.url) {
                stable = true;
                pair = std::move(third);
                discovery.webArea = newWebArea;
                discovery.route.reset();
            }
        }
    }

    const auto launchNow = desktop::Workspace::runningApplication(processIdentifier);
    std::optional<AXUIElement> routeElement;
    std::optional<AXUIElement> tabElement;
    if (discovery.route) {
        routeElement = discovery.route->element;
        tabElement = discovery.route->selectedTab;
    }
    BrowserHostFocusIdentity identities{
        .focusedWindowIdentity = identity(reader, pair.window),
        .focusedElementIdentity = identity(reader, pair.element),
        .focusedWebAreaIdentity = identity(reader, discovery.webArea),
        .selectedRouteIdentity = identity(reader, routeElement),
        .selectedTabIdentity = routeElement ? identity(reader, tabElement) : std::nullopt,
    };
    auto evidence = routeEvidence(app, targetBundleId, pair, discovery, identities, stable);
    return std::make_shared<const BrowserHostObservation>(BrowserHostObservation{
        .processIdentity =
            BrowserHostProcessIdentity{
                .processIdentifier = processIdentifier,
                .targetBundleId = std::string(targetBundleId),
                .launchDateReferenceInterval = launchNow && launchNow->launchDate
                                                   ? std::optional(referenceInterval(*launchNow->launchDate))
                                                   : std::nullopt,
            },
        .focusIdentity = std::move(identities),
        .routeEvidence = std::move(evidence),
        .root = root,
        .focusedWebArea = discovery.webArea,
        .selectedRouteElement = routeElement,
        .selectedTabElement = routeElement ? tabElement : std::nullopt,
    });
}

}  // namespace corvaline
