#include "Application/UI/ActiveDownloadProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvaline {

double ActiveDownloadProgressBar::clampedProgress() const {
    // Infinities and NaN would survive clamping or turn the width undefined; show no fill.
    if (!std::isfinite(progress)) return 0;
    return std::clamp(progress, 0.0, 1.0);
}

double ActiveDownloadProgressBar::fillWidth(double offeredWidth) const {
    const double width = std::isfinite(offeredWidth) ? std::max(offeredWidth, 1.0) : 1.0;
    const double p = clampedProgress();
    const double sliver = p > 0 ? minimumSliver : 0;
    return std::max(sliver, width * p);
}

std::string ActiveDownloadProgressBar::accessibilityValue() const {
    if (!isDeterminate) return "Working";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f percent", clampedProgress() * 100);
    return text;
}

}  // namespace corvaline
