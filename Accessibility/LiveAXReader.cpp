#include "Accessibility/LiveAXReader.h"

#include "Accessibility/AXValueConversion.h"
#include "Platform/Accessibility/AXRequests.h"

#include <array>
#include <charconv>

namespace corvaline {

namespace {

using ax::Value;
using Element = LiveAXReader::Element;
using ValueRead = AXReadResult<Value>;

constexpr std::string_view childrenAttribute = "AXChildren";

// The platform keeps the timeout per element reference: set it right before each
// request so that no read depends on what an earlier one left there. Its result does
// not matter; a refused timeout leaves the request to the previous one.
void applyTimeout(const Element& element, float timeout) { static_cast<void>(ax::setMessagingTimeout(element, timeout)); }

ValueRead readAttribute(std::string_view attribute, const Element& element, float timeout) {
    applyTimeout(element, timeout);
    auto answer = ax::copyAttributeValue(element, attribute);
    if (answer.error == ax::success) {
        return answer.value ? ValueRead::available(std::move(*answer.value)) : ValueRead::failure();
    }
    if (answer.error == ax::noValue || answer.error == ax::attributeUnsupported) {
        return ValueRead::noValue();
    }
    return ValueRead::failure();
}

// The read is not kept: a converter may take its value apart.
template <class T, class Convert>
AXReadResult<T> converted(ValueRead read, Convert convert) {
    if (auto* available = std::get_if<ValueRead::Available>(&read.value)) {
        if (auto value = convert(std::move(available->value))) {
            return AXReadResult<T>::available(std::move(*value));
        }
        return AXReadResult<T>::failure();
    }
    return read.is<ValueRead::NoValue>() ? AXReadResult<T>::noValue() : AXReadResult<T>::failure();
}

std::optional<Value> readParameterized(std::string_view attribute, const Element& element, const Value& parameter,
                                       float timeout) {
    applyTimeout(element, timeout);
    auto answer = ax::copyParameterizedAttributeValue(element, attribute, parameter);
    if (answer.error != ax::success) {
        return std::nullopt;
    }
    return std::move(answer.value);
}

// Every item must be an element: a host that slips anything else into a list of
// children gets the whole list refused rather than handing on a non-element.
std::optional<std::vector<Element>> elementsOf(const Value& value) {
    const auto* items = value.asList();
    if (!items) {
        return std::nullopt;
    }
    std::vector<Element> elements;
    elements.reserve(items->size());
    for (const auto& item : *items) {
        const auto* element = item.asElement();
        if (!element) {
            return std::nullopt;
        }
        elements.push_back(*element);
    }
    return elements;
}

// A whole draft, as a rule: moved out of the answer, not copied.
std::optional<std::string> textOf(Value&& value) { return std::move(value).takeText(); }

// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<int64_t> decimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char character : digits) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes a leading minus but not a plus.
    const std::string_view parsed = text.front() == '+' ? digits : text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (error != std::errc() || end != parsed.data() + parsed.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> integerOf(const Value& value) {
    if (const auto number = value.asNumber()) {
        return number->integerValue();
    }
    if (const auto* text = value.asString()) {
        return decimalInteger(*text);
    }
    return std::nullopt;
}

std::optional<ax::Range> rangeOf(const Value& value) { return value.unpackRange(); }

std::optional<ax::Range> nonNegativeRangeOf(const Value& value) {
    const auto range = value.unpackRange();
    if (!range || range->location < 0 || range->length < 0) {
        return std::nullopt;
    }
    return range;
}

std::optional<ax::Rect> boundsOf(const std::optional<Value>& value) {
    if (!value) {
        return std::nullopt;
    }
    if (const auto rect = value->asRectangleObject()) {
        return rect;
    }
    return value->unpackRect();
}

// The result is not kept: its value (a whole draft, as a rule) is moved out, not copied.
template <class T>
std::optional<T> optionalOf(AXReadResult<T> result) {
    return std::move(result).availableValue();
}

}  // namespace

AXChildrenReadResult<Element> LiveAXReader::childrenResult(const Element& element, float timeout) const {
    return converted<std::vector<Element>>(readAttribute(childrenAttribute, element, timeout), elementsOf);
}

std::optional<std::vector<Element>> LiveAXReader::children(const Element& element, float timeout) const {
    return optionalOf(childrenResult(element, timeout));
}

std::optional<int64_t> LiveAXReader::childCount(const Element& element, float timeout) const {
    applyTimeout(element, timeout);
    const auto answer = ax::attributeValueCount(element, childrenAttribute);
    if (answer.error != ax::success || answer.count < 0) {
        return std::nullopt;
    }
    return answer.count;
}

std::optional<std::vector<Element>> LiveAXReader::children(const Element& element, AXIndexRange range,
                                                           float timeout) const {
    if (range.lowerBound < 0 || range.upperBound < range.lowerBound) {
        return std::nullopt;
    }
    const int64_t count = range.upperBound - range.lowerBound;
    if (count == 0) {
        return std::vector<Element>{};
    }
    applyTimeout(element, timeout);
    const auto answer = ax::copyAttributeValues(element, childrenAttribute, range.lowerBound, count);
    if (answer.error != ax::success || !answer.value) {
        return std::nullopt;
    }
    auto elements = elementsOf(*answer.value);
    if (!elements || static_cast<int64_t>(elements->size()) != count) {
        return std::nullopt;
    }
    return elements;
}

std::optional<int64_t> LiveAXReader::childIndex(const Element& child, const Element& parent, float timeout) const {
    const auto answer = readParameterized("AXIndexForChildUIElement", parent, Value::element(child), timeout);
    if (!answer) {
        return std::nullopt;
    }
    const auto number = answer->asNumber();
    if (!number || number->integerValue() < 0) {
        return std::nullopt;
    }
    return number->integerValue();
}

std::optional<Element> LiveAXReader::elementAttribute(std::string_view attribute, const Element& element,
                                                      float timeout) const {
    return optionalOf(converted<Element>(readAttribute(attribute, element, timeout), [](const Value& value) {
        const auto* found = value.asElement();
        return found ? std::optional<Element>(*found) : std::nullopt;
    }));
}

AXStringReadResult LiveAXReader::stringAttributeResult(std::string_view attribute, const Element& element,
                                                       float timeout) const {
    return converted<std::string>(readAttribute(attribute, element, timeout), textOf);
}

std::optional<std::string> LiveAXReader::stringAttribute(std::string_view attribute, const Element& element,
                                                         float timeout) const {
    return optionalOf(stringAttributeResult(attribute, element, timeout));
}

std::optional<std::vector<std::string>> LiveAXReader::stringListAttribute(std::string_view attribute,
                                                                          const Element& element,
                                                                          float timeout) const {
    using Texts = std::vector<std::string>;
    return optionalOf(converted<Texts>(readAttribute(attribute, element, timeout), [](const Value& value) {
        if (const auto* text = value.asString()) {
            return std::optional<Texts>(Texts{*text});
        }
        const auto* items = value.asList();
        if (!items) {
            return std::optional<Texts>();
        }
        Texts texts;
        for (const auto& item : *items) {
            const auto* text = item.asString();
            if (!text) {
                return std::optional<Texts>();
            }
            texts.push_back(*text);
        }
        return std::optional<Texts>(std::move(texts));
    }));
}

AXIntReadResult LiveAXReader::intAttributeResult(std::string_view attribute, const Element& element,
                                                 float timeout) const {
    return converted<int64_t>(readAttribute(attribute, element, timeout), integerOf);
}

std::optional<int64_t> LiveAXReader::intAttribute(std::string_view attribute, const Element& element,
                                                  float timeout) const {
    return optionalOf(intAttributeResult(attribute, element, timeout));
}

AXBoolReadResult LiveAXReader::boolAttributeResult(std::string_view attribute, const Element& element,
                                                   float timeout) const {
    return converted<bool>(readAttribute(attribute, element, timeout), axBooleanValue);
}

std::optional<bool> LiveAXReader::boolAttribute(std::string_view attribute, const Element& element,
                                                float timeout) const {
    return optionalOf(boolAttributeResult(attribute, element, timeout));
}

std::optional<bool> LiveAXReader::isAttributeSettable(std::string_view attribute, const Element& element,
                                                      float timeout) const {
    applyTimeout(element, timeout);
    const auto answer = ax::isAttributeSettable(element, attribute);
    if (answer.error != ax::success) {
        return std::nullopt;
    }
    return answer.settable;
}

std::optional<std::string> LiveAXReader::stableIdentity(const Element& element) const {
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), element.hash(), 16);
    static_cast<void>(error);  // 16 hexadecimal digits always fit 64 bits
    return std::string(digits.data(), end);
}

bool LiveAXReader::elementsEqual(const Element& first, const Element& second) const { return first == second; }

std::optional<ax::Rect> LiveAXReader::frame(const Element& element, float timeout) const {
    // The size is not asked for when the position is already unusable.
    const auto position = readAttribute("AXPosition", element, timeout).availableValue();
    if (!position || position->kind() != ax::ValueKind::axValue) {
        return std::nullopt;
    }
    const auto size = readAttribute("AXSize", element, timeout).availableValue();
    if (!size || size->kind() != ax::ValueKind::axValue) {
        return std::nullopt;
    }
    const auto origin = position->unpackPoint();
    const auto extent = size->unpackSize();
    if (!origin || !extent) {
        return std::nullopt;
    }
    return ax::Rect{*origin, *extent};
}

std::optional<ax::Range> LiveAXReader::textRangeAttribute(std::string_view attribute, const Element& element,
                                                          float timeout) const {
    return optionalOf(converted<ax::Range>(readAttribute(attribute, element, timeout), nonNegativeRangeOf));
}

std::optional<ax::Range> LiveAXReader::textRangeAttributeAsRead(std::string_view attribute, const Element& element,
                                                                float timeout) const {
    return optionalOf(converted<ax::Range>(readAttribute(attribute, element, timeout), rangeOf));
}

std::optional<ax::Range> LiveAXReader::rangeForLine(int64_t line, const Element& element, float timeout) const {
    const auto answer = readParameterized("AXRangeForLine", element, Value::integer(line), timeout);
    return answer ? nonNegativeRangeOf(*answer) : std::nullopt;
}

std::optional<ax::TextMarkerRange> LiveAXReader::textMarkerRangeAttribute(std::string_view attribute,
                                                                          const Element& element,
                                                                          float timeout) const {
    return optionalOf(converted<ax::TextMarkerRange>(readAttribute(attribute, element, timeout), [](const Value& value) {
        const auto* range = value.asTextMarkerRange();
        return range ? std::optional<ax::TextMarkerRange>(*range) : std::nullopt;
    }));
}

std::optional<ax::Rect> LiveAXReader::selectedTextMarkerRangeBounds(const Element& element, float timeout) const {
    const auto selection = textMarkerRangeAttribute("AXSelectedTextMarkerRange", element, timeout);
    if (!selection) {
        return std::nullopt;
    }
    return boundsOf(readParameterized("AXBoundsForTextMarkerRange", element, Value::textMarkerRange(*selection),
                                      timeout));
}

std::optional<ax::Rect> LiveAXReader::boundsForTextRange(ax::Range range, const Element& element,
                                                         float timeout) const {
    const auto parameter = ax::boxRange(range);
    if (!parameter) {
        return std::nullopt;
    }
    return boundsOf(readParameterized("AXBoundsForRange", element, *parameter, timeout));
}

std::optional<std::string> LiveAXReader::stringForTextRange(ax::Range range, const Element& element,
                                                            float timeout) const {
    const auto parameter = ax::boxRange(range);
    if (!parameter) {
        return std::nullopt;
    }
    const auto answer = readParameterized("AXStringForRange", element, *parameter, timeout);
    const auto* text = answer ? answer->asString() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<ax::AttributedString> LiveAXReader::attributedString(ax::Range range, const Element& element,
                                                                   float timeout) const {
    const auto parameter = ax::boxRange(range);
    if (!parameter) {
        return std::nullopt;
    }
    const auto answer = readParameterized("AXAttributedStringForRange", element, *parameter, timeout);
    const auto* text = answer ? answer->asAttributedString() : nullptr;
    return text ? std::optional<ax::AttributedString>(*text) : std::nullopt;
}

std::optional<ax::Dictionary> LiveAXReader::fontDictionary(const Element& element, float timeout) const {
    return optionalOf(converted<ax::Dictionary>(readAttribute("AXFont", element, timeout), [](const Value& value) {
        const auto* entries = value.asDictionary();
        return entries ? std::optional<ax::Dictionary>(*entries) : std::nullopt;
    }));
}

}  // namespace corvaline
