#pragma once

namespace corvaline {

class HostPointerButtonState final {
public:
    HostPointerButtonState() = delete;

    // Whether the primary mouse button is held right now, as every input source of the session
    // together sees it.
    static bool isPrimaryButtonPressed();
};

}  // namespace corvaline
