#include "Platform/Accessibility/AXRequests.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

namespace corvaline::ax {

namespace {

using Host = SimulatedAccessibilityHost;

}  // namespace

ErrorCode setMessagingTimeout(const Element& element, float seconds) {
    return Host::setMessagingTimeout(element, seconds);
}

Answer copyAttributeValue(const Element& element, std::string_view attribute) {
    return Host::respondTo(element, {.kind = SimulatedRequestKind::copyValue, .attribute = attribute}).answer;
}

CountAnswer attributeValueCount(const Element& element, std::string_view attribute) {
    const auto response = Host::respondTo(element, {.kind = SimulatedRequestKind::valueCount, .attribute = attribute});
    return CountAnswer{response.answer.error, response.count};
}

Answer copyAttributeValues(const Element& element, std::string_view attribute, int64_t index, int64_t maxValues) {
    return Host::respondTo(element, {.kind = SimulatedRequestKind::copyValues,
                                     .attribute = attribute,
                                     .index = index,
                                     .maxValues = maxValues})
        .answer;
}

SettableAnswer isAttributeSettable(const Element& element, std::string_view attribute) {
    const auto response = Host::respondTo(element, {.kind = SimulatedRequestKind::isSettable, .attribute = attribute});
    return SettableAnswer{response.answer.error, response.settable};
}

ErrorCode setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
    return Host::respondTo(element, {.kind = SimulatedRequestKind::setValue, .attribute = attribute, .value = &value})
        .answer.error;
}

Answer copyParameterizedAttributeValue(const Element& element, std::string_view attribute, const Value& parameter) {
    return Host::respondTo(element,
                           {.kind = SimulatedRequestKind::copyParameterized, .attribute = attribute, .value = &parameter})
        .answer;
}

Answer copyElementAtPosition(const Element& application, float x, float y) {
    return Host::respondTo(application, {.kind = SimulatedRequestKind::elementAtPosition,
                                         .point = Point{static_cast<double>(x), static_cast<double>(y)}})
        .answer;
}

Answer copyActionNames(const Element& element) {
    return Host::respondTo(element, {.kind = SimulatedRequestKind::actionNames}).answer;
}

TextMarkerRange createTextMarkerRange(const TextMarker& start, const TextMarker& end) {
    return TextMarkerRange{start, end};
}

TextMarker copyStartMarker(const TextMarkerRange& range) { return range.start; }

TextMarker copyEndMarker(const TextMarkerRange& range) { return range.end; }

ProcessIdentifierAnswer processIdentifier(const Element& element) {
    return ProcessIdentifierAnswer{Host::validity(element), element.processIdentifier()};
}

std::optional<Value> boxRange(Range range) {
    const auto host = Host::installed();
    if (host && host->refusesValueBoxing()) {
        return std::nullopt;
    }
    return Value::range(range);
}

bool isProcessTrusted(const Dictionary& options) {
    const auto host = Host::installed();
    return host && host->checkTrust(options);
}

}  // namespace corvaline::ax
