// The main of every test executable. A misuse of the concurrency layer (a continuation
// resumed twice or dropped, a second stream consumer, an Async awaited twice, a test
// executor that never goes idle) fails the test that is running, so none passes green.

#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Core/Concurrency/Misuse.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    corvaline::setConcurrencyMisuseHandler([](std::string_view message) {
        ADD_FAILURE() << "concurrency misuse: " << message;
    });
    const int result = RUN_ALL_TESTS();
    // Whatever is torn down after the tests reports to standard error again.
    corvaline::setConcurrencyMisuseHandler({});
    return result;
}
