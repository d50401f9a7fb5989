#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "Platform/Model/InferenceExecutionResult.h"

namespace corvaline::model {

// Which cache scope each recent execution used, and what its canceller asked of that cache.
// A backend consults it when a run ends and when a cache request names an execution.
class ExecutionRecords final {
public:
    // What becomes of the cache a finished run filled.
    enum class Disposition {
        keep,
        // The run was cancelled and nobody asked to keep what it added: dropped at the scope's next use.
        provisional,
        // Its cache was invalidated: the whole scope goes.
        dropScope,
    };

    void remember(const std::string& owner, const std::string& scope) {
        if (records_.emplace(owner, Record{.scope = scope}).second) {
            order_.push_back(owner);
            if (order_.size() > remembered) {
                records_.erase(order_.front());
                order_.pop_front();
            }
        }
    }

    std::optional<std::string> scopeOf(const std::string& owner) const {
        auto found = records_.find(owner);
        if (found == records_.end()) return std::nullopt;
        return found->second.scope;
    }

    // Both absent when the owner is unknown.
    std::optional<std::string> preserve(const std::string& owner) {
        auto found = records_.find(owner);
        if (found == records_.end()) return std::nullopt;
        found->second.preserved = true;
        return found->second.scope;
    }
    std::optional<std::string> invalidate(const std::string& owner) {
        auto found = records_.find(owner);
        if (found == records_.end()) return std::nullopt;
        found->second.invalidated = true;
        return found->second.scope;
    }

    Disposition finished(const std::string& owner, InferenceExecutionStatus status) {
        auto found = records_.find(owner);
        if (found == records_.end()) return Disposition::keep;
        found->second.finished = true;
        if (found->second.invalidated) return Disposition::dropScope;
        if (status == InferenceExecutionStatus::cancelled && !found->second.preserved) return Disposition::provisional;
        return Disposition::keep;
    }

private:
    static constexpr size_t remembered = 64;
    struct Record {
        std::string scope;
        bool finished = false;
        bool preserved = false;
        bool invalidated = false;
    };
    std::map<std::string, Record> records_;
    std::deque<std::string> order_;
};

}  // namespace corvaline::model
