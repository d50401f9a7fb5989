#pragma once

#include "Platform/Accessibility/AXElement.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvaline::ax {

class Value;
using List = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
struct AttributedString;

// A number object: an integer or a fractional value.
struct Number {
    CaseVariant<int64_t, double> value;

    static Number integer(int64_t value);
    static Number fractional(double value);

    bool isFractional() const { return std::holds_alternative<double>(value); }
    // A fraction is truncated towards zero; values past the 64-bit range saturate and
    // NaN gives 0, so the conversion is defined for every number a host may send.
    int64_t integerValue() const;
    bool isZero() const;
    bool operator==(const Number&) const = default;
};

// An opaque position in a host's text, meaningful only to the host that made it.
struct TextMarker {
    std::string data;
    bool operator==(const TextMarker&) const = default;
};

struct TextMarkerRange {
    TextMarker start;
    TextMarker end;
    bool operator==(const TextMarkerRange&) const = default;
};

enum class ValueKind {
    string,
    url,
    number,
    boolean,
    list,
    element,
    axValue,          // an accessibility value box: a point, a size, a rectangle or a range
    rectangleObject,  // a rectangle boxed as a general object, as some hosts answer bounds
    textMarker,
    textMarkerRange,
    attributedString,
    dictionary,
};

enum class AXValueType { point,
                         size,
                         rect,
                         range };

// One value of an attribute, a parameter or a request's answer. Immutable; lists,
// dictionaries and attributed strings are shared between copies.
class Value final {
public:
    static Value string(std::string text);
    static Value url(std::string absoluteString);
    static Value integer(int64_t value);
    static Value fractional(double value);
    static Value number(Number value);
    static Value boolean(bool value);
    static Value list(List items);
    static Value element(Element element);
    static Value point(Point point);
    static Value size(Size size);
    static Value rect(Rect rect);
    static Value range(Range range);
    static Value rectangleObject(Rect rect);
    static Value textMarker(TextMarker marker);
    static Value textMarkerRange(TextMarkerRange range);
    static Value attributedString(AttributedString text);
    static Value dictionary(Dictionary entries);

    ValueKind kind() const;

    const std::string* asString() const;
    const std::string* asURL() const;  // the URL's absolute string
    // The string, or the URL's absolute string, moved out of a value that is not kept.
    std::optional<std::string> takeText() &&;
    // Booleans are number objects too (true is 1), as on the platform.
    std::optional<Number> asNumber() const;
    std::optional<bool> asBoolean() const;  // booleans only
    const List* asList() const;
    const Element* asElement() const;

    std::optional<AXValueType> axValueType() const;
    // Unpacking an accessibility value box as another type than it holds gives absent.
    std::optional<Point> unpackPoint() const;
    std::optional<Size> unpackSize() const;
    std::optional<Rect> unpackRect() const;
    std::optional<Range> unpackRange() const;

    std::optional<Rect> asRectangleObject() const;
    const TextMarker* asTextMarker() const;
    const TextMarkerRange* asTextMarkerRange() const;
    const AttributedString* asAttributedString() const;
    const Dictionary* asDictionary() const;

    // Deep equality; element values are equal when they refer to the same element.
    bool operator==(const Value& other) const;

private:
    struct URL {
        std::string absoluteString;
        bool operator==(const URL&) const = default;
    };
    struct Boxed {
        CaseVariant<Point, Size, Rect, Range> value;
        bool operator==(const Boxed&) const = default;
    };
    struct RectangleObject {
        Rect rect;
        bool operator==(const RectangleObject&) const = default;
    };
    using Storage = CaseVariant<std::string, URL, Number, bool, std::shared_ptr<const List>, Element, Boxed,
                                RectangleObject, TextMarker, TextMarkerRange,
                                std::shared_ptr<const AttributedString>, std::shared_ptr<const Dictionary>>;

    explicit Value(Storage storage);

    template <class T>
    std::optional<T> unpack() const;

    Storage storage_;
};

// Text with attributes over runs of it; a run's attributes hold its font as a
// dictionary under "AXFont", among others.
struct AttributedString {
    struct Run {
        std::string text;
        Dictionary attributes;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;

    std::string string() const;  // the plain text of all runs
    bool operator==(const AttributedString&) const = default;
};

}  // namespace corvaline::ax

namespace corvaline {

extern template class CaseVariant<int64_t, double>;
extern template class CaseVariant<ax::Point, ax::Size, ax::Rect, ax::Range>;
extern template class CaseVariant<std::string, ax::Value::URL, ax::Number, bool, std::shared_ptr<const ax::List>,
                                  ax::Element, ax::Value::Boxed, ax::Value::RectangleObject, ax::TextMarker,
                                  ax::TextMarkerRange, std::shared_ptr<const ax::AttributedString>,
                                  std::shared_ptr<const ax::Dictionary>>;

}  // namespace corvaline
