#include "InputEvents/Implementation/EventTapKeystrokeDecoder.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <array>

namespace corvaline {

KeyboardModifierFlags EventTapKeystrokeDecoder::modifierFlags(uint64_t eventFlags) {
    return {eventFlags & KeyboardModifierFlags::mask};
}

std::optional<std::string> EventTapKeystrokeDecoder::characters(const eventservices::Event& event) {
    // Most keys fit the small buffer. A longer string (an input method's commit, another tool's
    // synthetic event) is read again whole: cutting it would split a surrogate pair and hand a
    // corrupted character to text-mutation classification.
    std::array<char16_t, 32> small{};
    std::size_t length = event.copyUnicodeString(small);
    if (length == 0) return std::nullopt;
    std::u16string units;
    if (length <= small.size()) {
        units.assign(small.data(), length);
    } else {
        units.resize(length);
        units.resize(std::min(length, event.copyUnicodeString(units)));
    }
    std::string text = text::fromUTF16(units);
    if (text.empty()) return std::nullopt;
    return text;
}

bool EventTapKeystrokeDecoder::isUserText(std::string_view text) {
    for (char32_t scalar : text::scalars(text)) {
        auto category = text::generalCategory(scalar);
        if (category == text::GeneralCategory::control ||
            category == text::GeneralCategory::privateUse) {
            return false;
        }
    }
    return true;
}

std::optional<uint64_t> CGEventTiming::uptimeNanoseconds(uint64_t timestamp) {
    if (timestamp == 0) return std::nullopt;
    auto timebase = eventservices::machineTimebase();
    if (!timebase || timebase->denominator == 0) return std::nullopt;
    double nanoseconds = static_cast<double>(timestamp) * static_cast<double>(timebase->numerator) /
                         static_cast<double>(timebase->denominator);
    // 2^64: anything at or above it cannot be converted.
    if (!(nanoseconds < 18446744073709551616.0)) return std::nullopt;
    return static_cast<uint64_t>(nanoseconds);
}

}  // namespace corvaline
