#pragma once

// The small states the input controller shares: with the event-tap thread (whether input is
// blocked) and with its own collaborators (whether the front app is supported).

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace corvaline {

// The input-blocked flag. The keyboard provider reads it on the event-tap thread for every key;
// every read and write takes the lock.
class InputSuspensionState final {
public:
    bool blocked() const {
        MutexLock guard(lock_);
        return blocked_;
    }
    void setBlocked(bool blocked) {
        MutexLock guard(lock_);
        blocked_ = blocked;
    }

private:
    mutable Mutex lock_;
    bool blocked_ GUARDED_BY(lock_) = false;
};

// Whether the front application is supported, and which it is. Lock-protected, though read and
// written on the main thread only.
class FrontmostAppSupportState final {
public:
    bool supported() const {
        MutexLock guard(lock_);
        return supported_;
    }
    std::optional<std::string> bundleId() const {
        MutexLock guard(lock_);
        return bundleId_;
    }
    // Stores both; true when either changed.
    bool update(std::optional<std::string> bundleId, bool supported) {
        MutexLock guard(lock_);
        const bool changed = bundleId_ != bundleId || supported_ != supported;
        bundleId_ = std::move(bundleId);
        supported_ = supported;
        return changed;
    }

private:
    mutable Mutex lock_;
    bool supported_ GUARDED_BY(lock_) = true;
    std::optional<std::string> bundleId_ GUARDED_BY(lock_);
};

struct InputGateDependencies {
    // The bundle identifier of the front application (untrimmed); main thread.
    std::function<std::optional<std::string>()> frontmostBundleIdProvider;
    std::shared_ptr<FrontmostAppSupportState> frontmostSupportState;
    std::shared_ptr<InputSuspensionState> inputSuspensionState;
    std::shared_ptr<InputSuspensionState> userPauseState;

    // The workspace's front application, a supported state without a bundle, nothing blocked.
    static InputGateDependencies makeDefault();
};

}  // namespace corvaline
