#pragma once

// The simulated desktop as a benchmark sets it up: cleared, with its screen, and an application
// launched from a fixture. In a source of its own (BenchmarkDesktop.cpp), so that a benchmark that
// only launches an application does not compile the desktop's headers, which add about 60 MB to
// such a compile.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace corvaline::benchmarks {

struct BenchmarkDesktop {
    BenchmarkDesktop() = delete;

    // Forgets every application, panel and observer, as SimulatedDesktop::reset does.
    static void reset();
    // One screen, `width` by `height` points at the origin, drawn at `backingScaleFactor`.
    static void setScreen(double width, double height, double backingScaleFactor);
    // Launches the application a fixture describes, from its file or its JSON text; its process
    // identifier.
    static int32_t launch(const std::filesystem::path& fixture);
    static int32_t launchFromJSON(std::string_view json);
};

}  // namespace corvaline::benchmarks
