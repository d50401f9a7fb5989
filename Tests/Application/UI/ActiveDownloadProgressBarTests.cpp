#include "Application/UI/ActiveDownloadProgressBar.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(ActiveDownloadProgressBarTest, FillWidthAndValueFollowTheClampedFraction) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double progress;
        double offeredWidth;
        double fillWidth;
        const char* value;
    };
    const Case cases[] = {
        {0, 430, 0, "0.0 percent"},
        {0.001, 430, 4, "0.1 percent"},  // any positive fraction shows the sliver
        {0.4237, 100, 42.37, "42.4 percent"},
        {1.7, 430, 430, "100.0 percent"},
        {-0.2, 430, 0, "0.0 percent"},
        {0.5, 0, 4, "50.0 percent"},  // before the container offered a width
        // Fractions that are not numbers show nothing done instead of an undefined width.
        {nan, 430, 0, "0.0 percent"},
        {infinity, 430, 0, "0.0 percent"},
        {-infinity, 430, 0, "0.0 percent"},
    };
    for (const Case& c : cases) {
        const ActiveDownloadProgressBar bar{.progress = c.progress, .isDeterminate = true, .isActive = true, .tint = ViewColor::accent()};
        EXPECT_DOUBLE_EQ(bar.fillWidth(c.offeredWidth), c.fillWidth) << c.progress;
        EXPECT_EQ(bar.accessibilityValue(), c.value) << c.progress;
    }
}

TEST(ActiveDownloadProgressBarTest, WithoutAFractionOnlyTheStrengthTellsActiveFromIdle) {
    ActiveDownloadProgressBar bar{.progress = 0.3, .isDeterminate = false, .isActive = true, .tint = ViewColor::green()};
    EXPECT_EQ(bar.indeterminateFill(), ViewColor::green(0.62));
    EXPECT_EQ(bar.accessibilityValue(), "Working");
    bar.isActive = false;
    EXPECT_EQ(bar.indeterminateFill(), ViewColor::green(0.24));
    EXPECT_EQ(bar.accessibilityValue(), "Working");
    EXPECT_EQ(bar.trackColor(), ViewColor::secondary(0.18));
}

}  // namespace
}  // namespace corvaline
