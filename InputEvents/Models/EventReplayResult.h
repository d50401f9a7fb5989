#pragma once

// What became of consumed input handed back for replay.

#include <string_view>

namespace corvaline {

enum class KeyboardEventReplayResult { posted,
                                       discardedPostAccessDenied,
                                       failed };

enum class PointerEventReplayResult { posted,
                                      discardedCancelledGesture,
                                      discardedPostAccessDenied,
                                      failed };

// Whether the input is settled for good: posted, or discarded and never to be posted. After
// `failed` nothing was posted and the records may be replayed again.
constexpr bool completesOrderedDelivery(KeyboardEventReplayResult result) {
    return result != KeyboardEventReplayResult::failed;
}
constexpr bool completesOrderedDelivery(PointerEventReplayResult result) {
    return result != PointerEventReplayResult::failed;
}

std::string_view name(KeyboardEventReplayResult result);
std::string_view name(PointerEventReplayResult result);

}  // namespace corvaline
