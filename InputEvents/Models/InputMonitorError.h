#pragma once

// Why input capture could not start. Thrown by `start()` of the input monitor and of the tap
// bridge beneath it.

#include <exception>
#include <string_view>

namespace corvaline {

class InputMonitorError final : public std::exception {
public:
    enum class Case {
        eventPostAccessDenied,
        processImageChanged,
        eventTapCreationFailed,
        eventTapStartupQuarantineNotQuiesced,
        alreadyRunning,
    };

    explicit InputMonitorError(Case value) : value_(value) {}

    Case value() const { return value_; }
    // The message shown to the person.
    std::string_view localizedDescription() const;
    const char* what() const noexcept override;

    bool operator==(const InputMonitorError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

std::string_view name(InputMonitorError::Case value);

}  // namespace corvaline
