#pragma once

#include "Platform/Accessibility/AXAnswer.h"
#include "Platform/Accessibility/AXElement.h"
#include "Platform/Accessibility/AXError.h"
#include "Platform/Accessibility/AXValue.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline::ax {

// The requests that this process can make of another application's accessibility
// tree. Each one is synchronous: it blocks the calling thread until the host answers
// or the messaging timeout of the element reference runs out (answered as
// cannotComplete). Any thread may make them.

// Sets the timeout of later requests through this reference (and its copies), in
// seconds; 0 restores the host's default. A negative or NaN timeout answers
// cannotComplete and keeps the previous one. This is not a request to the host.
ErrorCode setMessagingTimeout(const Element& element, float seconds);

Answer copyAttributeValue(const Element& element, std::string_view attribute);

struct CountAnswer {
    ErrorCode error = success;
    int64_t count = 0;
    bool operator==(const CountAnswer&) const = default;
};

// The number of items of a list attribute, without copying them.
CountAnswer attributeValueCount(const Element& element, std::string_view attribute);

// At most `maxValues` items of a list attribute from `index` on; fewer when the list
// ends earlier.
Answer copyAttributeValues(const Element& element, std::string_view attribute, int64_t index, int64_t maxValues);

struct SettableAnswer {
    ErrorCode error = success;
    bool settable = false;
    bool operator==(const SettableAnswer&) const = default;
};

SettableAnswer isAttributeSettable(const Element& element, std::string_view attribute);

ErrorCode setAttributeValue(const Element& element, std::string_view attribute, const Value& value);

Answer copyParameterizedAttributeValue(const Element& element, std::string_view attribute, const Value& parameter);

// The deepest element of the application's tree at a screen position (the hit test); noValue
// when nothing is there.
Answer copyElementAtPosition(const Element& application, float x, float y);

// The names of the actions the element can perform, as a list of strings.
Answer copyActionNames(const Element& element);

// A text-marker range from two markers of one host, and its two ends.
TextMarkerRange createTextMarkerRange(const TextMarker& start, const TextMarker& end);
TextMarker copyStartMarker(const TextMarkerRange& range);
TextMarker copyEndMarker(const TextMarkerRange& range);

struct ProcessIdentifierAnswer {
    ErrorCode error = success;
    int32_t processIdentifier = 0;
    bool operator==(const ProcessIdentifierAnswer&) const = default;
};

// The process that owns the element. Not a message to the application (it takes no
// timeout and is not recorded as a request), yet it fails with invalidElement for an
// element that no longer exists.
ProcessIdentifierAnswer processIdentifier(const Element& element);

// Boxes a range as an accessibility value to pass as a parameter; absent when the
// platform refuses (it can, for instance when out of memory).
std::optional<Value> boxRange(Range range);

// Whether this process is trusted to use the accessibility interface. With the
// option "AXTrustedCheckOptionPrompt" true, an untrusted process also shows the
// system's prompt asking the user for access.
bool isProcessTrusted(const Dictionary& options);

}  // namespace corvaline::ax
