#include "InputEvents/Models/InputMonitorError.h"

namespace corvaline {

std::string_view InputMonitorError::localizedDescription() const {
    switch (value_) {
        case Case::eventPostAccessDenied:
            return "Corvaline cannot safely capture input because macOS denied event-posting access.";
        case Case::processImageChanged:
            return "Corvaline changed on disk and must be reopened before it can safely capture input.";
        case Case::eventTapCreationFailed:
            return "Failed to create the input event tap. Corvaline may need refreshed Accessibility "
                   "access, or macOS rejected the event tap.";
        case Case::eventTapStartupQuarantineNotQuiesced:
            return "The input event tap failed to start and an in-flight callback did not quiesce safely.";
        case Case::alreadyRunning:
            return "Input monitor is already running.";
    }
    return "";
}

// Every message is a literal, so the view is terminated.
const char* InputMonitorError::what() const noexcept { return localizedDescription().data(); }

std::string_view name(InputMonitorError::Case value) {
    switch (value) {
        case InputMonitorError::Case::eventPostAccessDenied: return "eventPostAccessDenied";
        case InputMonitorError::Case::processImageChanged: return "processImageChanged";
        case InputMonitorError::Case::eventTapCreationFailed: return "eventTapCreationFailed";
        case InputMonitorError::Case::eventTapStartupQuarantineNotQuiesced:
            return "eventTapStartupQuarantineNotQuiesced";
        case InputMonitorError::Case::alreadyRunning: return "alreadyRunning";
    }
    return "";
}

}  // namespace corvaline
