#include "Platform/Desktop/Internal/SimulatedWorldAccess.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <utility>

namespace corvaline::desktop {

void visitWorldElements(int32_t processIdentifier, const std::function<void(const ax::SimulatedElement&)>& visit) {
    SimulatedDesktop::shared().accessibility()->visitElements(processIdentifier, visit);
}

std::string worldBundleIdentifier(int32_t processIdentifier) {
    const auto application = SimulatedDesktop::shared().accessibility()->application(processIdentifier);
    return application ? application->bundleIdentifier : std::string();
}

std::set<uint64_t> worldCoveredElements(int32_t processIdentifier) {
    return SimulatedDesktop::shared().coveredElements(processIdentifier);
}

std::vector<std::string> worldFieldStacking(int32_t processIdentifier) {
    return SimulatedDesktop::shared().fieldStacking(processIdentifier);
}

uint64_t worldChangeCount(int32_t processIdentifier) {
    return SimulatedDesktop::shared().accessibility()->changeCount(processIdentifier);
}

std::optional<int32_t> worldFrontProcess() { return SimulatedDesktop::shared().frontProcess(); }

void activateWorldProcess(int32_t processIdentifier) { SimulatedDesktop::shared().activate(processIdentifier); }

void selectWorldTextMarkers(int32_t processIdentifier, const std::string& holder, const std::string& start,
                            const std::string& end) {
    SimulatedDesktop::shared().accessibility()->setAttribute(
        processIdentifier, holder, "AXSelectedTextMarkerRange",
        ax::Answer::of(ax::Value::textMarkerRange(ax::TextMarkerRange{ax::TextMarker{start}, ax::TextMarker{end}})));
}

void setWorldFieldsMeasureText(bool measure) { SimulatedDesktop::shared().accessibility()->setFieldsMeasureText(measure); }

Observation observeWorldInput(std::function<void(int32_t processIdentifier)> observer) {
    return SimulatedDesktop::shared().addInputObserver(std::move(observer));
}

}  // namespace corvaline::desktop
