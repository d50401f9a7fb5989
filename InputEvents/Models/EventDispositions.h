#pragma once

// The input gateway's answer for one captured event: whether the platform event reaches the
// application (pass through) or is taken out of the event stream (consume), and for keys
// whether the decoded keystroke enters the ordered input stream now.

#include <string_view>

namespace corvaline {

enum class KeystrokeEventDisposition {
    passThroughAndEmit,
    passThroughWithoutEmit,
    consumeAndEmit,
    consumeWithoutEmit,
};

enum class PointerEventDisposition { passThrough,
                                     consume };

std::string_view name(KeystrokeEventDisposition disposition);
std::string_view name(PointerEventDisposition disposition);

}  // namespace corvaline
