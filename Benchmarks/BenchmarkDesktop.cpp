#include "Benchmarks/BenchmarkDesktop.h"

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

}  // namespace corvaline::benchmarks
