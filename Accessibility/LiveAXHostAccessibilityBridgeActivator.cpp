#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"

#include "Accessibility/AXErrorName.h"
#include "Accessibility/AXValueConversion.h"
#include "Platform/Accessibility/AXRequests.h"

#include <algorithm>
#include <array>

namespace corvaline {

namespace {

constexpr std::string_view enhancedUserInterface = "AXEnhancedUserInterface";
constexpr std::string_view manualAccessibility = "AXManualAccessibility";

bool isTrue(const std::optional<bool>& value) { return value.value_or(false); }

const AXHostAccessibilityBridgeAttributeReport* enhancedUserInterfaceReport(
    const std::vector<AXHostAccessibilityBridgeAttributeReport>& reports) {
    const auto found = std::find_if(reports.begin(), reports.end(), [](const auto& report) {
        return report.attributeName == enhancedUserInterface;
    });
    return found == reports.end() ? nullptr : &*found;
}

}  // namespace

bool AXHostAccessibilityBridgeActivationReport::isEnabled() const {
    const auto* report = enhancedUserInterfaceReport(attributeReports);
    return report && (isTrue(report->beforeValue) || isTrue(report->afterValue));
}

bool AXHostAccessibilityBridgeActivationReport::didEnableEnhancedUserInterface() const {
    const auto* report = enhancedUserInterfaceReport(attributeReports);
    return report && !isTrue(report->beforeValue) && isTrue(report->afterValue);
}

bool AXEnhancedUserInterfaceActivationReport::isEnabled() const { return isTrue(beforeValue) || isTrue(afterValue); }
bool AXEnhancedUserInterfaceActivationReport::didEnable() const { return isTrue(afterValue) && !isTrue(beforeValue); }
bool AXEnhancedUserInterfaceActivationReport::setWasAttempted() const { return setErrorCode.has_value(); }
bool AXEnhancedUserInterfaceActivationReport::verificationReadWasAttempted() const {
    return afterReadErrorCode.has_value();
}

LiveAXHostAccessibilityBridgeActivator::BoolRead LiveAXHostAccessibilityBridgeActivator::boolAttribute(
    std::string_view attribute, const AXUIElement& element, float timeout) {
    static_cast<void>(ax::setMessagingTimeout(element, timeout));
    const auto answer = ax::copyAttributeValue(element, attribute);
    if (answer.error != ax::success || !answer.value) {
        return BoolRead{std::nullopt, answer.error};
    }
    return BoolRead{axBooleanValue(*answer.value), ax::success};
}

int64_t LiveAXHostAccessibilityBridgeActivator::setTrue(std::string_view attribute, const AXUIElement& element,
                                                        float timeout) {
    static_cast<void>(ax::setMessagingTimeout(element, timeout));
    return ax::setAttributeValue(element, attribute, ax::Value::boolean(true));
}

AXHostAccessibilityBridgeActivationReport LiveAXHostAccessibilityBridgeActivator::activateChromiumAccessibility(
    const AXUIElement& application, float timeout, bool forceSet) const {
    AXHostAccessibilityBridgeActivationReport activation;
    for (const auto attribute : std::array{enhancedUserInterface, manualAccessibility}) {
        AXHostAccessibilityBridgeAttributeReport report{.attributeName = std::string(attribute)};

        const auto before = boolAttribute(attribute, application, timeout);
        report.beforeValue = before.value;
        report.beforeReadErrorCode = before.error;
        report.beforeReadErrorName = axErrorName(before.error);

        static_cast<void>(ax::setMessagingTimeout(application, timeout));
        const auto settable = ax::isAttributeSettable(application, attribute);
        if (settable.error == ax::success) {
            report.isSettable = settable.settable;
        }
        report.settableErrorCode = settable.error;
        report.settableErrorName = axErrorName(settable.error);

        // Hosts that call the attribute unsettable still switch on when it is set, so
        // the answer above is reported but not obeyed.
        if (forceSet || !isTrue(before.value)) {
            const auto error = setTrue(attribute, application, timeout);
            report.setErrorCode = error;
            report.setErrorName = axErrorName(error);
        }

        const auto after = boolAttribute(attribute, application, timeout);
        report.afterValue = after.value;
        report.afterReadErrorCode = after.error;
        report.afterReadErrorName = axErrorName(after.error);

        activation.attributeReports.push_back(std::move(report));
    }
    return activation;
}

AXEnhancedUserInterfaceActivationReport LiveAXHostAccessibilityBridgeActivator::ensureChromiumEnhancedUserInterface(
    const AXUIElement& application, float readTimeout, float activationTimeout) const {
    const auto before = boolAttribute(enhancedUserInterface, application, readTimeout);
    AXEnhancedUserInterfaceActivationReport report{.beforeValue = before.value,
                                                   .beforeReadErrorCode = before.error};
    if (isTrue(before.value)) {
        return report;
    }
    report.setErrorCode = setTrue(enhancedUserInterface, application, activationTimeout);
    const auto after = boolAttribute(enhancedUserInterface, application, readTimeout);
    report.afterValue = after.value;
    report.afterReadErrorCode = after.error;
    return report;
}

}  // namespace corvaline
