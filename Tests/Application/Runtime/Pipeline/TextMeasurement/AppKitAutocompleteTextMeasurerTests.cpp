#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurer.h"

#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Cache = AppKitAutocompleteTextMeasurementCache;

// The desktop's metrics, counted.
struct CountedMetrics {
    std::shared_ptr<std::atomic<int>> resolutions = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> measurements = std::make_shared<std::atomic<int>>(0);

    Cache::TextMetrics metrics() const {
        const auto base = Cache::desktopTextMetrics();
        return Cache::TextMetrics{
            .resolveFont =
                [base, counter = resolutions](const Cache::StyleKey& key) {
                    ++*counter;
                    return base.resolveFont(key);
                },
            .measureWidth =
                [base, counter = measurements](const desktop::Font& font, std::string_view text) {
                    ++*counter;
                    return base.measureWidth(font, text);
                },
        };
    }
};

class TextMeasurerTest : public ::testing::Test {
protected:
    CountedMetrics counted;
    AppKitAutocompleteTextMeasurer measurer{std::make_shared<Cache>(counted.metrics())};

    int resolutions() const { return *counted.resolutions; }
    int measurements() const { return *counted.measurements; }
    static AutocompleteTextStyle helvetica(std::optional<double> size = 13) {
        return AutocompleteTextStyle{.fontName = "Helvetica", .fontSize = size, .lineHeight = std::nullopt};
    }
};

TEST_F(TextMeasurerTest, MeasuresInTheResolvedFontAndAsksTheMetricsOncePerTextAndStyle) {
    const double width = measurer.width(" tomorrow", helvetica());
    EXPECT_DOUBLE_EQ(width, desktop::Font::named("Helvetica", 13)->width(" tomorrow"));
    EXPECT_EQ(measurer.width(" tomorrow", helvetica()), width);
    EXPECT_EQ(measurements(), 1);
    EXPECT_EQ(resolutions(), 1);

    measurer.width(" today", helvetica());
    EXPECT_EQ(measurements(), 2);
    EXPECT_EQ(resolutions(), 1);

    // A copy shares the cache.
    AppKitAutocompleteTextMeasurer copy = measurer;
    EXPECT_EQ(copy.width(" today", helvetica()), measurer.width(" today", helvetica()));
    EXPECT_EQ(measurements(), 2);

    // A line height without a size fits the font to the line, as the overlay does.
    const AutocompleteTextStyle lined{.fontName = std::nullopt, .fontSize = std::nullopt, .lineHeight = 20};
    const auto rendered = AppKitSuggestionFontResolver::resolve(std::nullopt, std::nullopt, 20)->renderedFont;
    EXPECT_DOUBLE_EQ(measurer.width("abc", lined), rendered.width("abc"));
}

TEST_F(TextMeasurerTest, EmptyTextMeasuresZeroWithoutLookingAnythingUp) {
    EXPECT_EQ(measurer.width("", helvetica()), 0);
    EXPECT_EQ(measurer.width("", AutocompleteTextStyle{}), 0);
    EXPECT_EQ(measurements(), 0);
    EXPECT_EQ(resolutions(), 0);
    EXPECT_EQ(measurer.cache()->widthCount(), 0u);
    EXPECT_EQ(measurer.cache()->fontCount(), 0u);
}

TEST_F(TextMeasurerTest, UnusableSizesShareTheSizelessEntry) {
    const double sizeless = measurer.width("hello", helvetica(std::nullopt));
    for (const double size : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(measurer.width("hello", helvetica(size)), sizeless);
    }
    auto lined = helvetica(std::nullopt);
    lined.lineHeight = -1;
    EXPECT_EQ(measurer.width("hello", lined), sizeless);
    EXPECT_EQ(measurements(), 1);
    EXPECT_EQ(measurer.cache()->widthCount(), 1u);
    EXPECT_EQ(AppKitAutocompleteTextMeasurer::styleKey(helvetica(-4)), AppKitAutocompleteTextMeasurer::styleKey(helvetica(std::nullopt)));
}

TEST_F(TextMeasurerTest, EvictsTheFirstInsertedWidthAndFontEvenAfterAHit) {
    const auto key = [](int i) {
        return AppKitAutocompleteTextMeasurementWidthKey{
            .text = "word" + std::to_string(i), .style = AppKitAutocompleteTextMeasurer::styleKey(helvetica())};
    };
    for (int i = 0; i < 256; ++i) measurer.width(key(i).text, helvetica());
    measurer.width(key(0).text, helvetica());  // a hit does not make the first key young
    EXPECT_EQ(measurements(), 256);
    EXPECT_TRUE(measurer.cache()->width(key(0)));
    measurer.width(key(256).text, helvetica());
    EXPECT_EQ(measurer.cache()->widthCount(), 256u);
    EXPECT_FALSE(measurer.cache()->width(key(0)));
    EXPECT_TRUE(measurer.cache()->width(key(1)));

    const auto style = [](int i) { return helvetica(50.0 + i); };
    for (int i = 0; i < 32; ++i) measurer.width("x", style(i));
    EXPECT_EQ(measurer.cache()->fontCount(), 32u);
    EXPECT_TRUE(measurer.cache()->font(AppKitAutocompleteTextMeasurer::styleKey(style(0))));
    measurer.width("x", style(32));
    EXPECT_EQ(measurer.cache()->fontCount(), 32u);
    EXPECT_FALSE(measurer.cache()->font(AppKitAutocompleteTextMeasurer::styleKey(style(0))));
    EXPECT_TRUE(measurer.cache()->font(AppKitAutocompleteTextMeasurer::styleKey(style(1))));
}

TEST_F(TextMeasurerTest, ANonFiniteWidthIsAnsweredButNotCached) {
    Cache::TextMetrics broken = Cache::desktopTextMetrics();
    broken.measureWidth = [](const desktop::Font&, std::string_view) { return std::nan(""); };
    AppKitAutocompleteTextMeasurer unreliable{std::make_shared<Cache>(broken)};
    EXPECT_TRUE(std::isnan(unreliable.width("hello", helvetica())));
    EXPECT_EQ(unreliable.cache()->widthCount(), 0u);
    EXPECT_EQ(unreliable.cache()->fontCount(), 1u);

    Cache::TextMetrics fontless = Cache::desktopTextMetrics();
    fontless.resolveFont = [](const Cache::StyleKey&) { return std::optional<desktop::Font>(); };
    AppKitAutocompleteTextMeasurer withoutFonts{std::make_shared<Cache>(fontless)};
    EXPECT_TRUE(std::isnan(withoutFonts.width("hello", helvetica())));
    EXPECT_EQ(withoutFonts.cache()->fontCount(), 0u);
}

// The cache is shared by threads, each measuring with the desktop's own fonts.
TEST(TextMeasurementCacheTest, ThreadsShareOneBoundedCache) {
    const CountedMetrics counted;
    AppKitAutocompleteTextMeasurer measurer{std::make_shared<Cache>(counted.metrics())};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&measurer, t] {
            auto own = measurer;
            for (int i = 0; i < 2000; ++i) {
                const auto text = "w" + std::to_string((i * 7 + t) % 400);
                const double size = 12.0 + i % 40;
                const AutocompleteTextStyle style{.fontName = "Helvetica", .fontSize = size, .lineHeight = {}};
                EXPECT_EQ(own.width(text, style), desktop::Font::named("Helvetica", size)->width(text));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(measurer.cache()->widthCount(), 256u);
    EXPECT_EQ(measurer.cache()->fontCount(), 32u);
    EXPECT_GE(counted.resolutions->load(), 40);
}

}  // namespace
}  // namespace corvaline
