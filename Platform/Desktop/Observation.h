#pragma once

#include <memory>

namespace corvaline::desktop {

// Keeps an observer or a monitor installed: dropping it or calling cancel() removes it, and a
// callback already queued for it then does nothing.
class Observation final {
public:
    Observation() = default;
    explicit Observation(std::shared_ptr<void> entry) : entry_(std::move(entry)) {}

    void cancel() { entry_.reset(); }
    bool isActive() const { return entry_ != nullptr; }

private:
    std::shared_ptr<void> entry_;
};

}  // namespace corvaline::desktop
