#include "Platform/Desktop/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

TEST(FontTest, HostNamesMapThroughOneTable) {
    struct Case {
        std::string name;
        std::optional<std::string> family;
        bool bold = false;
        bool italic = false;
    };
    const std::vector<Case> cases = {
        {".AppleSystemUIFont", "DejaVu Sans"},
        {".SFNS-Regular", "DejaVu Sans"},
        {"SFProText-Semibold", "DejaVu Sans", true},
        {"System Font", "DejaVu Sans"},
        {"Helvetica", "Liberation Sans"},
        {"HelveticaNeue-BoldItalic", "Liberation Sans", true, true},
        {"Arial", "Liberation Sans"},
        {"ArialMT", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times-Italic", "Liberation Serif", false, true},
        {"Courier", "Liberation Mono"},
        {"Calibri", "Carlito"},
        {"Cambria-Bold", "Caladea", true},
        {"Menlo-Regular", "DejaVu Sans Mono"},
        {"Comic Sans MS", std::nullopt},
        {"DejaVu Sans", std::nullopt},  // installed, but not a host name
        {"", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(Font::familyForName(testCase.name), testCase.family);
        const auto font = Font::named(testCase.name, 13);
        ASSERT_EQ(font.has_value(), testCase.family.has_value());
        if (!font) continue;
        EXPECT_EQ(font->family(), *testCase.family);
        EXPECT_EQ(font->name(), testCase.name);
        EXPECT_EQ(font->isBold(), testCase.bold);
        EXPECT_EQ(font->isItalic(), testCase.italic);
    }
}

TEST(FontTest, SizesMustBeFiniteAndPositive) {
    EXPECT_EQ(Font::systemFontSize(), 13);
    for (const double size : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(Font::system(size), std::nullopt);
        EXPECT_EQ(Font::named("Helvetica", size), std::nullopt);
        EXPECT_EQ(Font::system(13)->withSize(size), std::nullopt);
    }
}

// The installed fonts are pinned packages: these figures hold on every machine that builds.
TEST(FontTest, MetricsAreTheFontsDesignMetricsScaledToTheSize) {
    const auto system = *Font::system(13);
    EXPECT_NEAR(system.ascender(), 12.0669, 1e-4);
    EXPECT_NEAR(system.descender(), -3.0659, 1e-4);
    EXPECT_NEAR(system.leading(), 0, 1e-9);
    EXPECT_NEAR(system.defaultLineHeight(), 15.1328, 1e-4);
    EXPECT_NEAR(system.width("Hello"), 32.9469, 1e-4);

    const auto helvetica = *Font::named("Helvetica", 13);
    EXPECT_NEAR(helvetica.ascender(), 11.7686, 1e-4);
    EXPECT_NEAR(helvetica.descender(), -2.7549, 1e-4);
    EXPECT_NEAR(helvetica.leading(), 0.4253, 1e-4);
    EXPECT_NEAR(helvetica.width("Hello"), 29.6177, 1e-4);

    const auto doubled = *helvetica.withSize(26);
    EXPECT_NEAR(doubled.width("Hello"), 2 * helvetica.width("Hello"), 1e-9);
    EXPECT_NEAR(doubled.defaultLineHeight(), 2 * helvetica.defaultLineHeight(), 1e-9);

    EXPECT_EQ(system.size(""), (Size{0, 0}));
    const auto twoLines = system.size("Hello\nHi");
    EXPECT_NEAR(twoLines.width, system.width("Hello"), 1e-9);
    EXPECT_NEAR(twoLines.height, 2 * system.defaultLineHeight(), 1e-9);
}

TEST(FontTest, MeasuringFromManyThreadsGivesTheSameWidths) {
    const auto font = *Font::named("Calibri", 15);
    const double expected = font.width("Thanks for the update");
    std::vector<double> widths(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < widths.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
                widths[i] = Font::named("Calibri", 15)->width("Thanks for the update");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const double width : widths) EXPECT_EQ(width, expected);
}

// The toolkit's faces belong to the thread that loads them: a face first loaded by a thread that
// has since ended must still measure on the threads after it, and threads measuring at once agree.
TEST(FontTest, ThreadsThatComeAndGoMeasureTheSame) {
    // Faces no other test loads, so the first to load each is one of these threads.
    const std::vector<std::string> names = {"Menlo-BoldItalic", "Courier-Oblique", "Cambria-Italic"};
    constexpr size_t waves = 4;
    constexpr size_t threadsPerWave = 4;
    std::vector<double> widths(waves * threadsPerWave * names.size(), 0);
    for (size_t wave = 0; wave < waves; ++wave) {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < threadsPerWave; ++t) {
            threads.emplace_back([&, slot = (wave * threadsPerWave + t) * names.size()] {
                for (int round = 0; round < 20; ++round) {
                    for (size_t n = 0; n < names.size(); ++n) {
                        const auto font = Font::named(names[n], 15);
                        widths[slot + n] = font ? font->width("Thanks for the update") : -1;
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    for (size_t n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n]);
        const double expected = Font::named(names[n], 15)->width("Thanks for the update");
        EXPECT_GT(expected, 0);
        for (size_t slot = n; slot < widths.size(); slot += names.size()) EXPECT_EQ(widths[slot], expected);
    }
}

}  // namespace
}  // namespace corvaline::desktop
