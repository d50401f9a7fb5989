#pragma once

// What the fixture's loader (SimulatedAccessibilityFixture.cpp) and its two helpers share: a load
// that fails, the members and whole numbers of an element's block, the accessibility values and
// answers it describes (SimulatedAccessibilityFixture+Values.cpp) and the live text field of its
// `editable` block (SimulatedAccessibilityFixture+Editable.cpp).

#include "Platform/Accessibility/AXAnswer.h"
#include "Platform/Accessibility/AXElement.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Accessibility/SimulatedAccessibilityFixtureNumbers.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace corvaline::ax::fixture {

using Json = nlohmann::json;
using ElementResolver = std::function<Element(const std::string& id)>;

// Ends the load with the message.
[[noreturn]] void fail(const std::string& message);

// A whole number that T holds; anything else fails the load before it is converted.
template <class T>
T integer(const Json& json, const std::string& what) {
    if (const auto value = fixtureInteger<T>(json)) return *value;
    fail(what + " needs a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
         std::to_string(std::numeric_limits<T>::max()) + ": " + jsontext::dump(json).substr(0, 200));
}

const Json& member(const Json& json, const char* key);
ErrorCode errorCode(const Json& json);
std::vector<double> numbers(const Json& json, size_t count, const char* what);
Rect rectangle(const Json& json, const char* what);
Value value(const Json& json, const ElementResolver& resolve);
Answer answer(const Json& json, const ElementResolver& resolve);

// Fills the element from its block (SimulatedAccessibilityFixture+Element.cpp).
void fill(SimulatedElement& element, const Json& json, const ElementResolver& resolve);

// Makes the element a live text field (SimulatedTextField) from its `editable` block.
void attachEditable(SimulatedElement& element, const Json& json);

}  // namespace corvaline::ax::fixture
