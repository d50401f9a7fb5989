#include "InputEvents/Models/EventDispositions.h"

namespace corvaline {

std::string_view name(KeystrokeEventDisposition disposition) {
    switch (disposition) {
        case KeystrokeEventDisposition::passThroughAndEmit: return "passThroughAndEmit";
        case KeystrokeEventDisposition::passThroughWithoutEmit: return "passThroughWithoutEmit";
        case KeystrokeEventDisposition::consumeAndEmit: return "consumeAndEmit";
        case KeystrokeEventDisposition::consumeWithoutEmit: return "consumeWithoutEmit";
    }
    return "";
}

std::string_view name(PointerEventDisposition disposition) {
    switch (disposition) {
        case PointerEventDisposition::passThrough: return "passThrough";
        case PointerEventDisposition::consume: return "consume";
    }
    return "";
}

}  // namespace corvaline
