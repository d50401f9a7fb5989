#pragma once

// Timers are tasks that sleep.
//
//     if (!co_await sleepFor(std::chrono::milliseconds(100))) co_return;   // cancelled
//
// sleepFor answers whether the whole duration passed: false when the task is
// cancelled, before or during the sleep, in which case it returns at once. The
// duration is measured on the main executor's clock (virtual under TestExecutor).

#include <chrono>

#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

Async<bool> sleepFor(std::chrono::nanoseconds duration);

}  // namespace corvaline
