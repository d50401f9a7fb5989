#pragma once

// Internal to the concurrency layer: how code on any thread reaches the installed TestExecutor.
// The test's thread destroys it when the test ends, whatever other threads are doing; a use inside
// withInstalledTestExecutor() keeps it alive until `use` returns (its destructor waits), and no use
// may outlive that call. Nests, on any thread, and takes no lock.

#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline {

class TestExecutor;

namespace detail {

// Calls `use` with the installed TestExecutor; false, without calling it, when none is installed.
bool withInstalledTestExecutor(FunctionRef<void(TestExecutor&)> use);

}  // namespace detail

}  // namespace corvaline
