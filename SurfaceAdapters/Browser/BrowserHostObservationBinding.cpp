#include "SurfaceAdapters/Browser/BrowserHostObservationBinding.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"

namespace corvaline {

namespace {

constexpr float readTimeout = BrowserHostObservationProvider::readTimeout;

std::optional<std::string> identity(const LiveAXReader& reader, const std::optional<AXUIElement>& element) {
    if (!element) return std::nullopt;
    return reader.stableIdentity(*element);
}

std::optional<std::string> storedURL(const BrowserHostObservation& observation) {
    if (const auto* available = observation.routeEvidence.as<BrowserHostRouteEvidence::Available>()) {
        return available->proof.url;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<BrowserHostObservationBinding> BrowserHostObservationBinding::make() {
    return std::shared_ptr<BrowserHostObservationBinding>(new BrowserHostObservationBinding());
}

void BrowserHostObservationBinding::bind(std::shared_ptr<const BrowserHostObservation> observation) {
    observation_ = std::move(observation);
}

void BrowserHostObservationBinding::clear() { observation_.reset(); }

std::optional<BrowserHostRouteEvidence> BrowserHostObservationBinding::routeEvidence() const {
    if (!observation_) return std::nullopt;
    return observation_->routeEvidence;
}

std::optional<BrowserHostRouteProof> BrowserHostObservationBinding::routeProof() const {
    if (!observation_) return std::nullopt;
    if (const auto* available = observation_->routeEvidence.as<BrowserHostRouteEvidence::Available>()) {
        return available->proof;
    }
    return std::nullopt;
}

bool BrowserHostObservationBinding::validatesProcessIdentity(const BrowserHostProcessIdentity& identity) {
    if (!identity.launchDateReferenceInterval) return false;
    const auto app = desktop::Workspace::runningApplication(identity.processIdentifier);
    if (!app || !app->bundleIdentifier || !text::canonicallyEquivalent(*app->bundleIdentifier, identity.targetBundleId)) {
        return false;
    }
    return app->launchDate &&
           BrowserHostObservationProvider::referenceInterval(*app->launchDate) == *identity.launchDateReferenceInterval;
}

bool BrowserHostObservationBinding::validates(const BrowserHostObservation& observation) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (observation.routeEvidence.is<BrowserHostRouteEvidence::Unavailable>()) return false;
    if (!validatesProcessIdentity(observation.processIdentity)) return false;
    const LiveAXReader reader;
    const auto element = reader.elementAttribute("AXFocusedUIElement", observation.root, readTimeout);
    const auto window = reader.elementAttribute("AXFocusedWindow", observation.root, readTimeout);
    if (!window) return false;
    const auto& stored = observation.focusIdentity;
    if (identity(reader, window) != stored.focusedWindowIdentity) return false;
    if (identity(reader, element) != stored.focusedElementIdentity) return false;
    const auto url = storedURL(observation);
    if (stored.focusedWebAreaIdentity) {
        return observation.focusedWebArea && identity(reader, observation.focusedWebArea) == stored.focusedWebAreaIdentity &&
               BrowserHostURLExtractor::normalizedURLString(
                   reader.stringAttribute("AXURL", *observation.focusedWebArea, readTimeout)) == url;
    }
    if (!stored.selectedRouteIdentity || !observation.selectedRouteElement) return false;
    if (identity(reader, observation.selectedRouteElement) != stored.selectedRouteIdentity) return false;
    if (BrowserHostURLExtractor::normalizedURLString(
            reader.stringAttribute("AXValue", *observation.selectedRouteElement, readTimeout)) != url) {
        return false;
    }
    if (!stored.selectedTabIdentity) return true;
    return observation.selectedTabElement &&
           identity(reader, observation.selectedTabElement) == stored.selectedTabIdentity &&
           reader.boolAttribute("AXValue", *observation.selectedTabElement, readTimeout) == std::optional<bool>(true);
}

std::optional<AXUIElement> BrowserHostObservationBinding::validatedRoot(int32_t processIdentifier) const {
    if (!observation_ || observation_->processIdentity.processIdentifier != processIdentifier) return std::nullopt;
    if (!validates(*observation_)) return std::nullopt;
    return observation_->root;
}

bool BrowserHostObservationBinding::isCurrent(int32_t processIdentifier) const {
    return validatedRoot(processIdentifier).has_value();
}

bool BrowserHostObservationBinding::advanceFocusedElementAfterTextMutation(int32_t processIdentifier) {
    if (!observation_ || observation_->processIdentity.processIdentifier != processIdentifier) return false;
    const auto& current = *observation_;
    const auto url = storedURL(current);
    const auto& stored = current.focusIdentity;
    if (!url || !validatesProcessIdentity(current.processIdentity) || !stored.focusedWindowIdentity ||
        !stored.focusedWebAreaIdentity) {
        return false;
    }
    const LiveAXReader reader;
    const auto element = reader.elementAttribute("AXFocusedUIElement", current.root, readTimeout);
    const auto window = reader.elementAttribute("AXFocusedWindow", current.root, readTimeout);
    if (!window || identity(reader, window) != stored.focusedWindowIdentity || !element) return false;
    const auto webArea = BrowserHostURLExtractor::focusedWebArea(*element, reader);
    if (!webArea || identity(reader, webArea) != stored.focusedWebAreaIdentity) return false;
    if (BrowserHostURLExtractor::normalizedURLString(reader.stringAttribute("AXURL", *webArea, readTimeout)) != url) {
        return false;
    }
    const auto elementIdentity = identity(reader, element);
    if (!elementIdentity) return false;
    auto advanced = std::make_shared<const BrowserHostObservation>(BrowserHostObservation{
        .processIdentity = current.processIdentity,
        .focusIdentity =
            BrowserHostFocusIdentity{
                .focusedWindowIdentity = stored.focusedWindowIdentity,
                .focusedElementIdentity = elementIdentity,
                .focusedWebAreaIdentity = stored.focusedWebAreaIdentity,
            },
        .routeEvidence = current.routeEvidence,
        .root = current.root,
        .focusedWebArea = webArea,
    });
    if (!validates(*advanced)) return false;
    observation_ = std::move(advanced);
    return true;
}

}  // namespace corvaline
