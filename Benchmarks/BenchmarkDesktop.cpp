#include "Benchmarks/BenchmarkDesktop.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline::benchmarks {

void BenchmarkDesktop::reset() { desktop::SimulatedDesktop::shared().reset(); }

void BenchmarkDesktop::setScreen(double width, double height, double backingScaleFactor) {
    desktop::SimulatedDesktop::shared().setScreens(
        {desktop::Screen{.frame = {{0, 0}, {width, height}}, .backingScaleFactor = backingScaleFactor}});
}

int32_t BenchmarkDesktop::launch(const std::filesystem::path& fixture) {
    return desktop::SimulatedDesktop::shared().launch(fixture);
}

int32_t BenchmarkDesktop::launchFromJSON(std::string_view json) {
    return desktop::SimulatedDesktop::shared().launchFromJSON(json);
}

void BenchmarkDesktop::activate(int32_t processIdentifier) { desktop::SimulatedDesktop::shared().activate(processIdentifier); }

std::optional<std::string> BenchmarkDesktop::focusedFieldText(int32_t processIdentifier) {
    const auto contents = desktop::SimulatedDesktop::shared().focusedField(processIdentifier);
    if (!contents) return std::nullopt;
    return contents->text;
}

std::optional<std::string> BenchmarkDesktop::topPanelText() {
    const auto panels = desktop::SimulatedDesktop::shared().visiblePanels();
    if (panels.empty()) return std::nullopt;
    return panels.back().content.text;
}

size_t BenchmarkDesktop::accessibilityRequestCount() {
    return desktop::SimulatedDesktop::shared().accessibility()->requests().size();
}

void BenchmarkDesktop::clearAccessibilityRequests() { desktop::SimulatedDesktop::shared().accessibility()->clearRequests(); }

void BenchmarkDesktop::setScreenWithVisibleHeight(double width, double height, double visibleHeight,
                                                  double backingScaleFactor) {
    desktop::SimulatedDesktop::shared().setScreens({desktop::Screen{.frame = {{0, 0}, {width, height}},
                                                                    .visibleFrame = {{0, 0}, {width, visibleHeight}},
                                                                    .backingScaleFactor = backingScaleFactor}});
}

std::shared_ptr<ax::SimulatedAccessibilityHost> BenchmarkDesktop::accessibility() {
    return desktop::SimulatedDesktop::shared().accessibility();
}

}  // namespace corvaline::benchmarks
