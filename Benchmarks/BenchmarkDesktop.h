#pragma once

// The simulated desktop as a benchmark sets it up: cleared, with its screen, and an application
// launched from a fixture. In a source of its own (BenchmarkDesktop.cpp), so that a benchmark that
// only launches an application does not compile the desktop's headers, which add about 60 MB to
// such a compile.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::ax {
class SimulatedAccessibilityHost;
}  // namespace corvaline::ax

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
    // One screen as setScreen makes it, whose visible frame (the frame without the menu bar) is
    // `visibleHeight` points tall from the origin.
    static void setScreenWithVisibleHeight(double width, double height, double visibleHeight, double backingScaleFactor);
    // The host that answers every application's accessibility requests, and counts them.
    static std::shared_ptr<ax::SimulatedAccessibilityHost> accessibility();
};

}  // namespace corvaline::benchmarks
