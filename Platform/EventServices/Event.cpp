#include "Platform/EventServices/Event.h"

#include "Platform/EventServices/SimulatedEventHost.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvaline::eventservices {

Event::Event(EventType type) : type_(type) {}

Event Event::keyboard(EventType type, uint16_t keyCode, uint64_t flags,
                      std::u16string_view characters) {
    Event event(type);
    event.setFlags(flags);
    event.setTimestamp(currentMachineTime());
    event.setIntegerField(EventField::keyCode, keyCode);
    event.setUnicodeString(characters);
    return event;
}

Event Event::mouse(EventType type, EventLocation location, int64_t clickState, uint64_t flags) {
    Event event(type);
    event.setFlags(flags);
    event.setTimestamp(currentMachineTime());
    event.setLocation(location);
    event.setIntegerField(EventField::clickState, clickState);
    int64_t button = 2;
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::leftMouseDragged:
        case EventType::mouseMoved:
            button = 0;
            break;
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::rightMouseDragged:
            button = 1;
            break;
        default:
            break;
    }
    event.setIntegerField(EventField::mouseButtonNumber, button);
    return event;
}

Event Event::scrollWheel(EventLocation location, int64_t deltaAxis1, int64_t deltaAxis2,
                         uint64_t flags) {
    Event event(EventType::scrollWheel);
    event.setFlags(flags);
    event.setTimestamp(currentMachineTime());
    event.setLocation(location);
    event.setIntegerField(EventField::scrollDeltaAxis1, deltaAxis1);
    event.setIntegerField(EventField::scrollDeltaAxis2, deltaAxis2);
    return event;
}

Event Event::tapDisabled(EventType notification) { return Event(notification); }

int64_t Event::integerField(EventField field) const {
    auto found = integerFields_.find(static_cast<uint32_t>(field));
    return found == integerFields_.end() ? 0 : found->second;
}

void Event::setIntegerField(EventField field, int64_t value) {
    integerFields_[static_cast<uint32_t>(field)] = value;
}

std::size_t Event::copyUnicodeString(std::span<char16_t> buffer) const {
    std::size_t count = std::min(buffer.size(), unicodeString_.size());
    std::copy_n(unicodeString_.begin(), count, buffer.begin());
    return unicodeString_.size();
}

bool Event::operator==(const Event& other) const {
    return type_ == other.type_ && flags_ == other.flags_ && timestamp_ == other.timestamp_ &&
           location_ == other.location_ && integerFields_ == other.integerFields_ &&
           unicodeString_ == other.unicodeString_;
}

// MARK: Serialization
//
// Little-endian throughout: the magic "CVEV", a format version byte, type (u32), flags (u64),
// timestamp (u64), location x and y (IEEE 754 doubles as u64), the number of integer fields
// (u32) and each field as number (u32, strictly increasing) and value (i64), the number of
// UTF-16 units of the key string (u32) and the units (u16 each). Nothing may follow.

namespace {

constexpr uint8_t magic[4] = {'C', 'V', 'E', 'V'};
constexpr uint8_t formatVersion = 1;

class Writer {
public:
    void u8(uint8_t value) { bytes.push_back(value); }
    void u16(uint16_t value) { little(value, 2); }
    void u32(uint32_t value) { little(value, 4); }
    void u64(uint64_t value) { little(value, 8); }

    std::vector<uint8_t> bytes;

private:
    void little(uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::optional<uint8_t> u8() { return static_cast<std::optional<uint8_t>>(little(1)); }
    std::optional<uint16_t> u16() { return static_cast<std::optional<uint16_t>>(little(2)); }
    std::optional<uint32_t> u32() { return static_cast<std::optional<uint32_t>>(little(4)); }
    std::optional<uint64_t> u64() { return little(8); }
    std::size_t remaining() const { return bytes_.size() - offset_; }

private:
    std::optional<uint64_t> little(std::size_t width) {
        if (remaining() < width) return std::nullopt;
        uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= uint64_t{bytes_[offset_ + i]} << (8 * i);
        }
        offset_ += width;
        return value;
    }

    std::span<const uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace

std::optional<std::vector<uint8_t>> Event::data() const {
    if (refusesSerialization_) return std::nullopt;
    Writer out;
    for (uint8_t byte : magic) out.u8(byte);
    out.u8(formatVersion);
    out.u32(rawValue(type_));
    out.u64(flags_);
    out.u64(timestamp_);
    out.u64(std::bit_cast<uint64_t>(location_.x));
    out.u64(std::bit_cast<uint64_t>(location_.y));
    out.u32(static_cast<uint32_t>(integerFields_.size()));
    for (const auto& [field, value] : integerFields_) {
        out.u32(field);
        out.u64(static_cast<uint64_t>(value));
    }
    out.u32(static_cast<uint32_t>(unicodeString_.size()));
    for (char16_t unit : unicodeString_) out.u16(unit);
    return std::move(out.bytes);
}

std::optional<Event> Event::fromData(std::span<const uint8_t> bytes) {
    Reader in(bytes);
    for (uint8_t expected : magic) {
        if (in.u8() != expected) return std::nullopt;
    }
    if (in.u8() != formatVersion) return std::nullopt;
    auto type = in.u32();
    auto flags = in.u64();
    auto timestamp = in.u64();
    auto x = in.u64();
    auto y = in.u64();
    auto fieldCount = in.u32();
    if (!type || !flags || !timestamp || !x || !y || !fieldCount) return std::nullopt;
    // Each field takes 12 bytes: a count the rest cannot hold is refused before anything is built.
    if (*fieldCount > in.remaining() / 12) return std::nullopt;

    Event event(static_cast<EventType>(*type));
    event.flags_ = *flags;
    event.timestamp_ = *timestamp;
    event.location_ = {std::bit_cast<double>(*x), std::bit_cast<double>(*y)};
    std::optional<uint32_t> previousField;
    for (uint32_t i = 0; i < *fieldCount; ++i) {
        auto field = in.u32();
        auto value = in.u64();
        if (!field || !value) return std::nullopt;
        if (previousField && *field <= *previousField) return std::nullopt;
        previousField = field;
        event.integerFields_.emplace_hint(event.integerFields_.end(), *field,
                                          static_cast<int64_t>(*value));
    }
    auto unitCount = in.u32();
    if (!unitCount || *unitCount > in.remaining() / 2) return std::nullopt;
    event.unicodeString_.reserve(*unitCount);
    for (uint32_t i = 0; i < *unitCount; ++i) event.unicodeString_.push_back(*in.u16());
    if (in.remaining() != 0) return std::nullopt;
    return event;
}

}  // namespace corvaline::eventservices
