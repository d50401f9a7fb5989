#pragma once

// Main-thread checks for objects that belong to the main thread.
//
//     void Overlay::show() { CORVALINE_ASSERT_MAIN_THREAD(); ... }
//
// The main thread is the process's initial thread, or, while a TestExecutor
// lives, the thread that runs it.

#include <cassert>

namespace corvaline {

bool isMainThread();

}  // namespace corvaline

#define CORVALINE_ASSERT_MAIN_THREAD() assert(::corvaline::isMainThread() && "must run on the main thread")
