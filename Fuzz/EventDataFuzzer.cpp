// Serialized input events: kept as bytes when consumed, read back before they are posted.
// The format has one encoding per event, so what decodes must encode to the very same bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Fuzz/FuzzSupport.h"
#include "Platform/EventServices/Event.h"

using corvaline::eventservices::Event;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::optional<Event> event = Event::fromData(bytes);
    if (!event) return 0;
    std::optional<std::vector<uint8_t>> encoded = event->data();
    CORVALINE_FUZZ_CHECK(encoded.has_value());
    CORVALINE_FUZZ_CHECK(std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
    // The key string's copy answers its full length whatever the buffer holds.
    char16_t small[2];
    CORVALINE_FUZZ_CHECK(event->copyUnicodeString(small) == event->unicodeString().size());
    return 0;
}
