#include "Platform/Model/Internal/PromptText.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline::model {
namespace CORVALINE_FILE_LOCAL {

TEST(PromptTextTest, AWindowPastItsLengthDropsItsOldestTextInSteps) {
    struct Case {
        size_t count, window, dropped;
    } cases[] = {
        {100, 100, 0},
        {101, 100, 25},
        {125, 100, 25},
        {126, 100, 50},
        {3, 2, 1},
        {5, 0, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(steppedExcess(c.count, c.window), c.dropped) << c.count << " in " << c.window;

    // Typing on past the window keeps its start until another quarter has been written: the
    // evaluated prompt stays a prefix of the next one.
    std::string prompt;
    for (int i = 0; i < 110; ++i) prompt += "w" + std::to_string(i) + " ";
    const std::string first = promptWithinCapacity(prompt, std::nullopt, 100);
    EXPECT_TRUE(first.starts_with("w25 ")) << first.substr(0, 20);
    const std::string later = promptWithinCapacity(prompt + "more words here ", std::nullopt, 100);
    EXPECT_TRUE(later.starts_with(first)) << later.substr(0, 20);
    EXPECT_LE(wordCount(later), 100);
    // A quarter later the start moves on, by a quarter.
    std::string quarter = prompt;
    for (int i = 0; i < 20; ++i) quarter += "x ";
    EXPECT_TRUE(promptWithinCapacity(quarter, std::nullopt, 100).starts_with("w50 "));
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::model
