#pragma once

// The once-a-second check of what the event tap cannot see: whether Accessibility trust still
// holds (reported on its edges only), a recovery prompt while input is suspended, and otherwise
// a re-validation of the front app's support. Main thread only.

#include "Platform/Core/Concurrency/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class InputPeriodicValidator final : public std::enable_shared_from_this<InputPeriodicValidator> {
public:
    using TrustProvider = std::function<bool()>;

    // Without a provider, the platform's Accessibility trust check (never prompting).
    static std::shared_ptr<InputPeriodicValidator> make(TrustProvider accessibilityTrustProvider = nullptr);

    // A running loop is replaced. The trust at this moment is remembered, so the state at start
    // is never reported as a change.
    void start(std::function<bool()> isInputSuspended, std::function<void()> onSuspendedValidation,
               std::function<void()> onAccessibilityRevoked, std::function<void()> onAccessibilityRestored,
               std::function<bool()> frontmostSupportIsSupported, std::function<bool()> updateFrontmostSupport,
               std::function<std::optional<std::string>()> frontmostBundleId);
    void stop();
    bool isRunning() const { return validationTask_.has_value(); }

    const double intervalSeconds = 1.0;

private:
    explicit InputPeriodicValidator(TrustProvider accessibilityTrustProvider);

    TrustProvider accessibilityTrustProvider_;
    std::optional<Task<void>> validationTask_;
    bool wasProcessTrusted_ = true;
};

}  // namespace corvaline
