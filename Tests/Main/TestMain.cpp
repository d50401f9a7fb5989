// The main of every test executable. A misuse of the concurrency layer (a continuation
// resumed twice or dropped, a second stream consumer, an Async awaited twice, a test
// executor that never goes idle) fails the test that is running, so none passes green.

#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Core/Concurrency/Misuse.h"

// The sanitizers' defaults for every test executable, however it is started (through
// CTest or by hand). Options in the environment still override them.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_init_order=1";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

#ifdef CORVALINE_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" CORVALINE_TSAN_SUPPRESSIONS;
}
#endif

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
