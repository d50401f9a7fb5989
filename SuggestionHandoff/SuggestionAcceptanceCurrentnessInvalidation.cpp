#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"

#include "Platform/Core/Generation.h"

#include <vector>

namespace corvaline {

bool SuggestionAcceptanceCurrentnessInvalidation::isInvalidated() const {
    MutexLock guard(lock_);
    return invalidated_;
}

std::optional<SuggestionAcceptanceCurrentnessInvalidation::Observation>
SuggestionAcceptanceCurrentnessInvalidation::observe(std::function<void()> observer) {
    MutexLock guard(lock_);
    if (invalidated_) {
        return std::nullopt;
    }
    uint64_t id = nextGeneration(nextObservationID_);
    while (observers_.contains(id)) {
        id = nextGeneration(id);
    }
    nextObservationID_ = id;
    observers_.emplace(id, std::move(observer));
    return Observation{id};
}

void SuggestionAcceptanceCurrentnessInvalidation::removeObservation(Observation observation) {
    std::function<void()> removed;
    {
        MutexLock guard(lock_);
        const auto found = observers_.find(observation.id);
        if (found == observers_.end()) {
            return;
        }
        removed = std::move(found->second);
        observers_.erase(found);
    }
    // `removed` is destroyed here, outside the lock: whatever the closure holds
    // may reach back into this token while it is released.
}

void SuggestionAcceptanceCurrentnessInvalidation::invalidate() {
    std::vector<std::function<void()>> toCall;
    {
        MutexLock guard(lock_);
        if (invalidated_) {
            return;
        }
        invalidated_ = true;
        toCall.reserve(observers_.size());
        for (auto& [id, observer] : observers_) {
            toCall.push_back(std::move(observer));
        }
        observers_.clear();
    }
    for (const auto& observer : toCall) {
        if (observer) {
            observer();
        }
    }
}

}  // namespace corvaline
