#include "InputEvents/Models/EventReplayResult.h"

namespace corvaline {

std::string_view name(KeyboardEventReplayResult result) {
    switch (result) {
        case KeyboardEventReplayResult::posted: return "posted";
        case KeyboardEventReplayResult::discardedPostAccessDenied: return "discardedPostAccessDenied";
        case KeyboardEventReplayResult::failed: return "failed";
    }
    return "";
}

std::string_view name(PointerEventReplayResult result) {
    switch (result) {
        case PointerEventReplayResult::posted: return "posted";
        case PointerEventReplayResult::discardedCancelledGesture: return "discardedCancelledGesture";
        case PointerEventReplayResult::discardedPostAccessDenied: return "discardedPostAccessDenied";
        case PointerEventReplayResult::failed: return "failed";
    }
    return "";
}

}  // namespace corvaline
