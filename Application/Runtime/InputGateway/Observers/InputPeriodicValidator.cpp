#include "Application/Runtime/InputGateway/Observers/InputPeriodicValidator.h"

#include "Accessibility/LiveAccessibilityTrustRequester.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/Sleep.h"

#include <chrono>
#include <utility>

namespace corvaline {

std::shared_ptr<InputPeriodicValidator> InputPeriodicValidator::make(TrustProvider accessibilityTrustProvider) {
    if (!accessibilityTrustProvider) {
        accessibilityTrustProvider = [] { return LiveAccessibilityTrustRequester().isTrusted(); };
    }
    return std::shared_ptr<InputPeriodicValidator>(new InputPeriodicValidator(std::move(accessibilityTrustProvider)));
}

InputPeriodicValidator::InputPeriodicValidator(TrustProvider accessibilityTrustProvider)
    : accessibilityTrustProvider_(std::move(accessibilityTrustProvider)) {}

void InputPeriodicValidator::stop() {
    if (validationTask_) validationTask_->cancel();
    validationTask_.reset();
}

void InputPeriodicValidator::start(std::function<bool()> isInputSuspended, std::function<void()> onSuspendedValidation,
                                   std::function<void()> onAccessibilityRevoked,
                                   std::function<void()> onAccessibilityRestored,
                                   std::function<bool()> frontmostSupportIsSupported,
                                   std::function<bool()> updateFrontmostSupport,
                                   std::function<std::optional<std::string>()> frontmostBundleId) {
    stop();
    wasProcessTrusted_ = accessibilityTrustProvider_();
    const auto interval = std::chrono::nanoseconds(static_cast<int64_t>(intervalSeconds * 1'000'000'000));
    validationTask_ = Task<void>::start([weakSelf = weak_from_this(), interval, isInputSuspended, onSuspendedValidation,
                                         onAccessibilityRevoked, onAccessibilityRestored, frontmostSupportIsSupported,
                                         updateFrontmostSupport, frontmostBundleId]() -> Async<void> {
        if (weakSelf.expired()) co_return;
        while (!isCurrentTaskCancelled()) {
            if (!co_await sleepFor(interval)) co_return;
            if (isCurrentTaskCancelled()) co_return;
            auto self = weakSelf.lock();
            if (!self) co_return;
            const bool trusted = self->accessibilityTrustProvider_();
            if (trusted && !self->wasProcessTrusted_) {
                self->wasProcessTrusted_ = true;
                onAccessibilityRestored();
            } else if (!trusted && self->wasProcessTrusted_) {
                self->wasProcessTrusted_ = false;
                onAccessibilityRevoked();
            }
            if (isInputSuspended()) {
                onSuspendedValidation();
                continue;
            }
            const bool wasSupported = frontmostSupportIsSupported();
            if (!updateFrontmostSupport() && wasSupported) {
                DiagnosticLog::log([&] {
                    return "[Input] Validation entered unsupported app -> pass-through fast path [" +
                           frontmostBundleId().value_or("unknown") + "]";
                });
            }
        }
    });
}

}  // namespace corvaline
