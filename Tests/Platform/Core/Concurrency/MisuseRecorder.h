#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline::testing {

// Collects the misuse reports made while it lives.
class MisuseRecorder final {
public:
    MisuseRecorder() {
        previous_ = setConcurrencyMisuseHandler([this](std::string_view message) {
            MutexLock lock(mutex_);
            messages_.emplace_back(message);
        });
    }
    ~MisuseRecorder() { setConcurrencyMisuseHandler(previous_); }
    MisuseRecorder(const MisuseRecorder&) = delete;
    MisuseRecorder& operator=(const MisuseRecorder&) = delete;

    std::vector<std::string> messages() const {
        MutexLock lock(mutex_);
        return messages_;
    }

private:
    mutable Mutex mutex_;
    std::vector<std::string> messages_ GUARDED_BY(mutex_);
    ConcurrencyMisuseHandler previous_;
};

}  // namespace corvaline::testing
