#pragma once

// Screenshot checks of real windows: a virtual X display (Xvfb, 1280 x 800 x 24) started for
// the test executable, the toolkit on it with the pinned font (DejaVu Sans, unhinted), the
// Fusion style and its standard palette, animations off, and a comparison of a window's image
// with its golden PNG under Tests/Fixtures/Screenshots/ within a small tolerance.
//
//     ScreenshotCheck::expectMatchesGolden(window, "onboarding-welcome");
//
// When Xvfb cannot start the checks are skipped with the reason, except under CI (the CI
// variable set), where that is a failure. CORVALINE_UPDATE_SCREENSHOTS=1 writes the goldens
// instead of comparing. A mismatch writes the actual image (and a difference image) into
// Screenshots/ under the working directory.

#include <optional>
#include <string>

class QWidget;
class QImage;

namespace corvaline::testing {

struct ScreenshotCheck {
    ScreenshotCheck() = delete;

    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;
    // A pixel differs when a channel is off by more than this much...
    static constexpr int channelTolerance = 40;
    // ...and an image matches when at most this fraction of its pixels differ.
    static constexpr double differingPixelFraction = 0.004;

    // Why the display is missing; absent when the toolkit runs on it.
    static const std::optional<std::string>& unavailableReason();
    // For a fixture's SetUp: without the display the running test is skipped with the reason,
    // or fails under CI.
    static void requireDisplay();
    // The widget's window as drawn now.
    static QImage grab(QWidget& window);
    static void expectMatchesGolden(QWidget& window, const std::string& name);
};

}  // namespace corvaline::testing
