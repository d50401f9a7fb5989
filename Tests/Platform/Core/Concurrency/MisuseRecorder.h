#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Concurrency/Misuse.h"

namespace corvaline::testing {

// Collects the misuse reports made while it lives.
class MisuseRecorder final {
public:
    MisuseRecorder() {
        previous_ = setConcurrencyMisuseHandler([this](std::string_view message) {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(message);
        });
    }
    ~MisuseRecorder() { setConcurrencyMisuseHandler(previous_); }
    MisuseRecorder(const MisuseRecorder&) = delete;
    MisuseRecorder& operator=(const MisuseRecorder&) = delete;

    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    ConcurrencyMisuseHandler previous_;
};

} // namespace corvaline::testing
