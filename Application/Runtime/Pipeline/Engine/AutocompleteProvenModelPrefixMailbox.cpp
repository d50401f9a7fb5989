#include "Application/Runtime/Pipeline/Engine/AutocompleteProvenModelPrefixMailbox.h"

#include <utility>

namespace corvaline {

namespace {

auto makeNewestOneStream() {
    return AsyncStream<AutocompleteProvenModelPrefix>::makeStream(StreamBufferingPolicy::bufferingNewest(1));
}

}  // namespace

AutocompleteProvenModelPrefixMailbox::AutocompleteProvenModelPrefixMailbox()
    : AutocompleteProvenModelPrefixMailbox(makeNewestOneStream()) {}

AutocompleteProvenModelPrefixMailbox::AutocompleteProvenModelPrefixMailbox(Ends ends)
    : stream_(std::move(ends.first)), continuation_(std::move(ends.second)) {}

void AutocompleteProvenModelPrefixMailbox::offer(const AutocompleteProvenModelPrefix& prefix) {
    bool interested = false;
    {
        MutexLock guard(lock_);
        if (isFinished_) return;
        latest_ = prefix;
        interested = isInterested_;
    }
    if (interested) continuation_.yield(prefix);
}

void AutocompleteProvenModelPrefixMailbox::setInterested(bool interested) {
    std::optional<AutocompleteProvenModelPrefix> delivery;
    {
        MutexLock guard(lock_);
        if (isFinished_) return;
        if (interested) {
            if (!isInterested_) delivery = latest_;
            isInterested_ = true;
        } else {
            isInterested_ = false;
        }
    }
    if (delivery) continuation_.yield(std::move(*delivery));
}

void AutocompleteProvenModelPrefixMailbox::finish() {
    {
        MutexLock guard(lock_);
        if (isFinished_) return;
        isFinished_ = true;
        latest_.reset();
    }
    continuation_.finish();
}

}  // namespace corvaline
