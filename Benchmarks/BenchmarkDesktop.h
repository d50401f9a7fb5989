#pragma once

// The simulated desktop as a benchmark sets it up: cleared, with its screen, and an application
// launched from a fixture. In a source of its own (BenchmarkDesktop.cpp), so that a benchmark that
// only launches an application does not compile the desktop's headers, which add about 60 MB to
// such a compile.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
    // Brings a launched application to the front, as SimulatedDesktop::activate does.
    static void activate(int32_t processIdentifier);
    // The text of the application's focused field; absent without one.
    static std::optional<std::string> focusedFieldText(int32_t processIdentifier);
    // The text of the visible panel in front (the last shown); absent when none is visible.
    static std::optional<std::string> topPanelText();
    // How many requests the simulated accessibility host has answered since they were last
    // cleared, and clearing them.
    static size_t accessibilityRequestCount();
    static void clearAccessibilityRequests();
};

}  // namespace corvaline::benchmarks
