#include <gtest/gtest.h>

// The test tree is wired: every library links and the runner starts.
TEST(BuildSanity, RunnerStarts) { SUCCEED(); }
