#pragma once

// The model download's progress as a thin capsule: a fill that grows with the fraction done
// when it is known, otherwise a full-width capsule whose strength tells whether work is under
// way. Owns no state and starts no work; the widget draws what this computes.
//
//     ActiveDownloadProgressBar bar{.progress = 0.42, .isDeterminate = true, .isActive = true,
//                                   .tint = ViewColor::accent()};
//     bar.fillWidth(430);          // 180.6
//     bar.accessibilityValue();    // "42.0 percent"

#include <string>

#include "Application/UI/ViewColor.h"

namespace corvaline {

struct ActiveDownloadProgressBar {
    static constexpr double height = 8;
    static constexpr double minimumSliver = 4;
    static constexpr double fillAnimationSeconds = 0.18;
    static constexpr double activeOpacity = 0.62;
    static constexpr double idleOpacity = 0.24;
    static constexpr double trackOpacity = 0.18;
    static constexpr std::string_view accessibilityLabel = "Download progress";

    double progress = 0;
    bool isDeterminate = false;
    bool isActive = false;
    ViewColor tint = ViewColor::accent();

    // The progress in 0...1; a value that is not a number counts as 0.
    double clampedProgress() const;
    // The determinate fill's width in an offered width (at least 1 point counts).
    double fillWidth(double offeredWidth) const;
    ViewColor trackColor() const { return ViewColor::secondary(trackOpacity); }
    // The full-width capsule when not determinate.
    ViewColor indeterminateFill() const { return tint.withOpacity(isActive ? activeOpacity : idleOpacity); }
    std::string accessibilityValue() const;

    bool operator==(const ActiveDownloadProgressBar&) const = default;
};

}  // namespace corvaline
