#pragma once

#include "Accessibility/AXUIElement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// What one switch attribute of a host's application element did during activation.
struct AXHostAccessibilityBridgeAttributeReport {
    std::string attributeName{};
    std::optional<bool> beforeValue{};  // absent when the read failed or gave no boolean or number
    int64_t beforeReadErrorCode = 0;
    std::string beforeReadErrorName{};
    std::optional<bool> isSettable{};  // absent when the question failed
    int64_t settableErrorCode = 0;
    std::string settableErrorName{};
    std::optional<int64_t> setErrorCode{};  // absent exactly when no set was attempted
    std::optional<std::string> setErrorName{};
    std::optional<bool> afterValue{};
    int64_t afterReadErrorCode = 0;
    std::string afterReadErrorName{};
    bool operator==(const AXHostAccessibilityBridgeAttributeReport&) const = default;
};

struct AXHostAccessibilityBridgeActivationReport {
    std::vector<AXHostAccessibilityBridgeAttributeReport> attributeReports{};

    // Judged on "AXEnhancedUserInterface" alone: "AXManualAccessibility" does not
    // count, whatever it reads.
    bool isEnabled() const;
    bool didEnableEnhancedUserInterface() const;
    bool operator==(const AXHostAccessibilityBridgeActivationReport&) const = default;
};

struct AXEnhancedUserInterfaceActivationReport {
    std::optional<bool> beforeValue{};
    int64_t beforeReadErrorCode = 0;
    std::optional<int64_t> setErrorCode{};        // absent when no set was attempted
    std::optional<bool> afterValue{};             // absent without a set or without a boolean
    std::optional<int64_t> afterReadErrorCode{};  // absent when the verification read was not made

    bool isEnabled() const;
    bool didEnable() const;
    bool setWasAttempted() const;
    bool verificationReadWasAttempted() const;
    bool operator==(const AXEnhancedUserInterfaceActivationReport&) const = default;
};

// Switches on the accessibility tree that Chromium-family hosts expose only once an
// assistive client asks for it, and reports each step. Stateless: callers decide
// when and how often to activate.
class LiveAXHostAccessibilityBridgeActivator final {
public:
    // Handles "AXEnhancedUserInterface" and then "AXManualAccessibility", always both:
    // each is set to true unless it already reads true (or always, with `forceSet`),
    // whatever it says about its settability, and is read again afterwards.
    AXHostAccessibilityBridgeActivationReport activateChromiumAccessibility(const AXUIElement& application,
                                                                            float timeout, bool forceSet) const;

    // Handles "AXEnhancedUserInterface" alone; asks nothing more once it reads true.
    AXEnhancedUserInterfaceActivationReport ensureChromiumEnhancedUserInterface(const AXUIElement& application,
                                                                                float readTimeout,
                                                                                float activationTimeout) const;

private:
    struct BoolRead {
        std::optional<bool> value{};
        int64_t error = 0;
    };
    static BoolRead boolAttribute(std::string_view attribute, const AXUIElement& element, float timeout);
    static int64_t setTrue(std::string_view attribute, const AXUIElement& element, float timeout);
};

}  // namespace corvaline
