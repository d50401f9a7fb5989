#include "Platform/Accessibility/AXValue.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace corvaline::ax {

int64_t Number::integerValue() const {
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        return *integer;
    }
    const double fraction = std::get<double>(value);
    if (std::isnan(fraction)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or past it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (fraction >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (fraction < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(fraction);
}

bool Number::isZero() const {
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        return *integer == 0;
    }
    return std::get<double>(value) == 0.0;
}

Value::Value(Storage storage) : storage_(std::move(storage)) {}

Value Value::string(std::string text) { return Value(Storage(std::in_place_type<std::string>, std::move(text))); }
Value Value::url(std::string absoluteString) { return Value(URL{std::move(absoluteString)}); }
Value Value::integer(int64_t value) { return Value(Number::integer(value)); }
Value Value::fractional(double value) { return Value(Number::fractional(value)); }
Value Value::number(Number value) { return Value(value); }
Value Value::boolean(bool value) { return Value(Storage(std::in_place_type<bool>, value)); }
Value Value::list(List items) { return Value(std::make_shared<const List>(std::move(items))); }
Value Value::element(Element element) { return Value(std::move(element)); }
Value Value::point(Point point) { return Value(Boxed{point}); }
Value Value::size(Size size) { return Value(Boxed{size}); }
Value Value::rect(Rect rect) { return Value(Boxed{rect}); }
Value Value::range(Range range) { return Value(Boxed{range}); }
Value Value::rectangleObject(Rect rect) { return Value(RectangleObject{rect}); }
Value Value::textMarker(TextMarker marker) { return Value(std::move(marker)); }
Value Value::textMarkerRange(TextMarkerRange range) { return Value(std::move(range)); }
Value Value::attributedString(AttributedString text) {
    return Value(std::make_shared<const AttributedString>(std::move(text)));
}
Value Value::dictionary(Dictionary entries) { return Value(std::make_shared<const Dictionary>(std::move(entries))); }

ValueKind Value::kind() const {
    // The order of the storage's alternatives.
    constexpr ValueKind kinds[] = {ValueKind::string, ValueKind::url,
                                   ValueKind::number, ValueKind::boolean,
                                   ValueKind::list, ValueKind::element,
                                   ValueKind::axValue, ValueKind::rectangleObject,
                                   ValueKind::textMarker, ValueKind::textMarkerRange,
                                   ValueKind::attributedString, ValueKind::dictionary};
    static_assert(std::size(kinds) == std::variant_size_v<Storage>);
    return kinds[storage_.index()];
}

const std::string* Value::asString() const { return std::get_if<std::string>(&storage_); }

const std::string* Value::asURL() const {
    const auto* url = std::get_if<URL>(&storage_);
    return url ? &url->absoluteString : nullptr;
}

std::optional<std::string> Value::takeText() && {
    if (auto* url = std::get_if<URL>(&storage_)) return std::move(url->absoluteString);
    if (auto* text = std::get_if<std::string>(&storage_)) return std::move(*text);
    return std::nullopt;
}

std::optional<Number> Value::asNumber() const {
    if (const auto* number = std::get_if<Number>(&storage_)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&storage_)) {
        return Number::integer(*flag ? 1 : 0);
    }
    return std::nullopt;
}

std::optional<bool> Value::asBoolean() const {
    if (const auto* flag = std::get_if<bool>(&storage_)) {
        return *flag;
    }
    return std::nullopt;
}

const List* Value::asList() const {
    const auto* list = std::get_if<std::shared_ptr<const List>>(&storage_);
    return list ? list->get() : nullptr;
}

const Element* Value::asElement() const { return std::get_if<Element>(&storage_); }

std::optional<AXValueType> Value::axValueType() const {
    const auto* boxed = std::get_if<Boxed>(&storage_);
    if (!boxed) {
        return std::nullopt;
    }
    constexpr AXValueType types[] = {AXValueType::point, AXValueType::size, AXValueType::rect, AXValueType::range};
    return types[boxed->value.index()];
}

template <class T>
std::optional<T> Value::unpack() const {
    const auto* boxed = std::get_if<Boxed>(&storage_);
    if (!boxed) {
        return std::nullopt;
    }
    const auto* value = std::get_if<T>(&boxed->value);
    return value ? std::optional<T>(*value) : std::nullopt;
}

std::optional<Point> Value::unpackPoint() const { return unpack<Point>(); }
std::optional<Size> Value::unpackSize() const { return unpack<Size>(); }
std::optional<Rect> Value::unpackRect() const { return unpack<Rect>(); }
std::optional<Range> Value::unpackRange() const { return unpack<Range>(); }

std::optional<Rect> Value::asRectangleObject() const {
    const auto* object = std::get_if<RectangleObject>(&storage_);
    return object ? std::optional<Rect>(object->rect) : std::nullopt;
}

const TextMarker* Value::asTextMarker() const { return std::get_if<TextMarker>(&storage_); }
const TextMarkerRange* Value::asTextMarkerRange() const { return std::get_if<TextMarkerRange>(&storage_); }

const AttributedString* Value::asAttributedString() const {
    const auto* text = std::get_if<std::shared_ptr<const AttributedString>>(&storage_);
    return text ? text->get() : nullptr;
}

const Dictionary* Value::asDictionary() const {
    const auto* entries = std::get_if<std::shared_ptr<const Dictionary>>(&storage_);
    return entries ? entries->get() : nullptr;
}

namespace {

template <class T>
bool sharedEqual(const std::shared_ptr<const T>& left, const std::shared_ptr<const T>& right) {
    return left == right || *left == *right;
}

}  // namespace

bool Value::operator==(const Value& other) const {
    if (storage_.index() != other.storage_.index()) {
        return false;
    }
    return std::visit(
        [&](const auto& mine) {
            using T = std::decay_t<decltype(mine)>;
            const auto& theirs = std::get<T>(other.storage_);
            if constexpr (std::is_same_v<T, std::shared_ptr<const List>> ||
                          std::is_same_v<T, std::shared_ptr<const AttributedString>> ||
                          std::is_same_v<T, std::shared_ptr<const Dictionary>>) {
                return sharedEqual(mine, theirs);
            } else {
                return mine == theirs;
            }
        },
        storage_);
}

std::string AttributedString::string() const {
    std::string text;
    for (const auto& run : runs) {
        text += run.text;
    }
    return text;
}

Number Number::integer(int64_t value) { return Number{value}; }

Number Number::fractional(double value) { return Number{value}; }

}  // namespace corvaline::ax

namespace corvaline {

template class CaseVariant<int64_t, double>;
template class CaseVariant<ax::Point, ax::Size, ax::Rect, ax::Range>;
template class CaseVariant<std::string, ax::Value::URL, ax::Number, bool, std::shared_ptr<const ax::List>, ax::Element,
                           ax::Value::Boxed, ax::Value::RectangleObject, ax::TextMarker, ax::TextMarkerRange,
                           std::shared_ptr<const ax::AttributedString>, std::shared_ptr<const ax::Dictionary>>;

}  // namespace corvaline
