#pragma once

// The primary-button drags toward other applications that the event tap saw, kept so that the
// host's report of a delivered drag (by mouse event number) can be paired with the captured
// event, and the drags that must no longer be delivered. Filled on the event-tap thread and on
// the gate's delivery queue, read on the main thread; one lock guards every table, and no
// other lock is ever taken while it is held. Every table keeps at most 64 entries.

#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <variant>

namespace corvaline {

class PointerDragDeliveryCaptureRegistry final {
public:
    static constexpr size_t capacity = 64;

    struct TakeResult {
        struct CapturedDrag {
            PointerEventObservation observation;
        };
        struct Terminated {};
        struct NotCaptured {};

        CaseVariant<CapturedDrag, Terminated, NotCaptured> value;

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    };

    // Presses on this process are never recorded.
    explicit PointerDragDeliveryCaptureRegistry(int32_t ownProcessIdentifier);

    // An event seen at the tap, or a held one about to be posted to its host again.
    void register_(const PointerEventReplay& replay);
    // The captured drag of a host delivery, taking it out of the table.
    TakeResult takeDrag(int64_t mouseEventNumber);
    void terminateGesture(uint64_t gestureIdentifier);
    void terminateAllGestures();
    // The gesture whose pointer-up has this number, terminated; false when there was none.
    bool terminateGestureOfPointerUp(int64_t mouseEventNumber);
    void cancelFailedReplay(const PointerEventReplay& replay);

    // For tests.
    size_t capturedDragCount() const;
    bool isTerminated(int64_t mouseEventNumber) const;

private:
    void terminateGestureLocked(uint64_t gestureIdentifier) REQUIRES(lock_);
    void forgetDragLocked(int64_t mouseEventNumber) REQUIRES(lock_);
    void trimIfNeeded() REQUIRES(lock_);
    void markTerminated(int64_t mouseEventNumber) REQUIRES(lock_);

    const int32_t ownProcessIdentifier_;
    mutable Mutex lock_;
    std::map<uint64_t, int32_t> activeTargetProcessIdentifierByGesture_ GUARDED_BY(lock_);
    std::map<int64_t, PointerEventObservation> capturedDragByMouseEventNumber_ GUARDED_BY(lock_);
    std::map<uint64_t, std::set<int64_t>> dragMouseEventNumbersByGesture_ GUARDED_BY(lock_);
    std::map<int64_t, uint64_t> upGestureByMouseEventNumber_ GUARDED_BY(lock_);
    std::set<int64_t> terminatedDragMouseEventNumbers_ GUARDED_BY(lock_);
    std::deque<int64_t> terminatedDragMouseEventNumberOrder_ GUARDED_BY(lock_);
};
extern template class CaseVariant<
    PointerDragDeliveryCaptureRegistry::TakeResult::CapturedDrag,
    PointerDragDeliveryCaptureRegistry::TakeResult::Terminated,
    PointerDragDeliveryCaptureRegistry::TakeResult::NotCaptured>;

}  // namespace corvaline
