#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Platform/Core/BoundedLog.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Random appends and clears against a plain queue that drops its oldest entry at capacity.
TEST(BoundedLog, KeepsTheLatestEntriesOldestFirstAcrossWrapsAndClears) {
    std::mt19937 random(7);
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}}) {
        BoundedLog<std::string> log(capacity);
        std::deque<std::string> expected;
        for (int step = 0; step < 3'000; ++step) {
            if (random() % 50 == 0) {
                log.clear();
                expected.clear();
            } else {
                // Long enough to live outside the string, so a slot's reuse is a real assignment.
                std::string entry = "entry number " + std::to_string(step) + " of the log's random walk";
                log.append(entry);
                expected.push_back(entry);
                if (expected.size() > capacity) expected.pop_front();
            }
            ASSERT_EQ(log.size(), expected.size());
            ASSERT_EQ(log.entries(), std::vector<std::string>(expected.begin(), expected.end())) << capacity << " " << step;
        }
    }
    EXPECT_EQ(BoundedLog<int>(0).capacity(), 1u);
}

struct Counted {
    static inline int alive = 0;
    int value = 0;
    explicit Counted(int value) : value(value) { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
};

// Clearing destroys no entry: later entries are assigned into the kept slots.
TEST(BoundedLog, ClearingKeepsItsSlots) {
    {
        BoundedLog<Counted> log(8);
        for (int i = 0; i < 5; ++i) log.append(Counted(i));
        const int held = Counted::alive;
        log.clear();
        EXPECT_EQ(Counted::alive, held);
        EXPECT_EQ(log.begin(), log.end());
        for (int i = 10; i < 13; ++i) log.append(Counted(i));
        EXPECT_EQ(Counted::alive, held);
        std::vector<int> values;
        for (const Counted& entry : log) values.push_back(entry.value);
        EXPECT_EQ(values, (std::vector<int>{10, 11, 12}));
    }
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
