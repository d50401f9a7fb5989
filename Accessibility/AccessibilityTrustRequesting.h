#pragma once

namespace corvaline {

// Whether the user has granted this process accessibility access.
class AccessibilityTrustRequesting {
public:
    virtual ~AccessibilityTrustRequesting() = default;
    virtual bool isTrusted() const = 0;
};

}  // namespace corvaline
