#include "Platform/Core/Concurrency/Async.h"

#include <stdexcept>

#include "Platform/Core/Concurrency/Misuse.h"

namespace corvaline::detail {

void throwAwaitedTwice() {
    constexpr const char* message = "an Async was awaited a second time; it runs only once";
    reportConcurrencyMisuse(message);
    throw std::logic_error(message);
}

}  // namespace corvaline::detail
