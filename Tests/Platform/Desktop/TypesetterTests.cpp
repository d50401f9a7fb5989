#include "Platform/Desktop/Typesetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

// Made after the test main made the GUI object.
Font arialFont() { return *Font::named("Arial", 10 * 1.3333333333333333); }

int64_t units(std::u16string_view text) { return static_cast<int64_t>(text.size()); }

TEST(TypesetterTest, WidthsAreTheFontsOwnAdvancesWithTrailingSpace) {
    const auto arial = arialFont();
    const std::string text = "The plan for the next quarter keeps the launch office affluent ";
    const auto typesetter = Typesetter::make(text, arial);
    ASSERT_TRUE(typesetter);
    EXPECT_EQ(typesetter->utf16Length(), static_cast<int64_t>(text.size()));
    EXPECT_NEAR(*typesetter->typographicWidth(0, typesetter->utf16Length()), arial.width(text), 1e-6);
    EXPECT_NEAR(*typesetter->typographicWidth(4, 5), arial.width("plan "), 1e-6);
    EXPECT_EQ(typesetter->typographicWidth(3, 0), 0.0);
    EXPECT_EQ(typesetter->typographicWidth(-1, 2), std::nullopt);
    EXPECT_EQ(typesetter->typographicWidth(60, 10), std::nullopt);
}

TEST(TypesetterTest, BreaksAfterTheLastWordThatFitsAndLetsSpaceHang) {
    const auto arial = arialFont();
    const std::string text = "The plan for the next quarter";
    const auto typesetter = *Typesetter::make(text, arial);
    // "The plan for the" fits exactly; its space hangs past the edge.
    EXPECT_EQ(typesetter.suggestLineBreak(0, arial.width("The plan for the")), units(u"The plan for the "));
    EXPECT_EQ(typesetter.suggestLineBreak(0, arial.width("The plan for the") - 0.01), units(u"The plan for "));
    EXPECT_EQ(typesetter.suggestLineBreak(units(u"The plan for "), 1000), units(u"the next quarter"));
    // A word wider than the line is broken inside itself, never to nothing.
    EXPECT_EQ(typesetter.suggestLineBreak(units(u"The plan for the next "), arial.width("quar") + 0.01), units(u"quar"));
    EXPECT_EQ(typesetter.suggestLineBreak(0, 0.5), 1);

    for (const double width : {0.0, -4.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(typesetter.suggestLineBreak(0, width), 0) << width;
    }
    EXPECT_EQ(typesetter.suggestLineBreak(typesetter.utf16Length(), 100), 0);
    EXPECT_EQ(typesetter.suggestLineBreak(-1, 100), 0);
}

TEST(TypesetterTest, CountsInUTF16Units) {
    const auto arial = arialFont();
    const std::string text = "Ship it \U0001F680 today";
    const auto typesetter = *Typesetter::make(text, arial);
    EXPECT_EQ(typesetter.utf16Length(), units(u"Ship it \U0001F680 today"));
    EXPECT_EQ(typesetter.suggestLineBreak(0, 1000), typesetter.utf16Length());
    EXPECT_EQ(typesetter.suggestLineBreak(0, arial.width("Ship it")), units(u"Ship it "));
}

// A typesetter is a value that may cross threads: made and first used on a thread that has since
// ended, it still lays out on others, and threads laying out at once agree.
TEST(TypesetterTest, LaysOutTheSameOnThreadsThatComeAndGo) {
    const std::string text = "The plan for the next quarter keeps the launch office affluent";
    std::optional<Typesetter> shared;
    int64_t firstBreak = 0;
    std::thread([&] {
        shared = Typesetter::make(text, *Font::named("Times-Bold", 15));
        if (shared) firstBreak = shared->suggestLineBreak(0, 120);
    }).join();
    ASSERT_TRUE(shared);
    std::vector<int64_t> breaks(4, 0);
    std::vector<double> widths(4, 0);
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < breaks.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    breaks[t] = shared->suggestLineBreak(0, 120);
                    widths[t] = *shared->typographicWidth(0, shared->utf16Length());
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (size_t t = 0; t < breaks.size(); ++t) {
            EXPECT_EQ(breaks[t], firstBreak);
            EXPECT_NEAR(widths[t], Font::named("Times-Bold", 15)->width(text), 1e-6);
        }
    }
    EXPECT_GT(firstBreak, 0);
    EXPECT_LT(firstBreak, shared->utf16Length());
}

}  // namespace
}  // namespace corvaline::desktop
