#pragma once

// The error an operation fails with when the task it runs in has been cancelled.
//
//     if (isCurrentTaskCancelled()) throw CancellationError();

#include <exception>

namespace corvaline {

class CancellationError final : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
    bool operator==(const CancellationError&) const { return true; }
};

}  // namespace corvaline
