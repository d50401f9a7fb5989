#pragma once

// The counters behind the capture fences: one generation for the whole session and one for
// each process, advanced with the wrapping rule of Platform/Core/Generation.h, and the one
// process-wide table each fence keeps them in.

#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/NoDestructor.h"

#include <cstdint>
#include <map>
#include <optional>

namespace corvaline {

class CaptureGenerations final {
public:
    uint64_t global() const { return global_; }
    // Absent before the process's first advance.
    std::optional<uint64_t> process(int32_t processIdentifier) const {
        const auto found = byProcess_.find(processIdentifier);
        if (found == byProcess_.end()) return std::nullopt;
        return found->second;
    }
    uint64_t processOrZero(int32_t processIdentifier) const { return process(processIdentifier).value_or(0); }
    const std::map<int32_t, uint64_t>& processes() const { return byProcess_; }

    // Advances the global generation and, for a positive process identifier, that process's.
    void advance(std::optional<int32_t> processIdentifier) {
        global_ = nextGeneration(global_);
        if (processIdentifier && *processIdentifier > 0) advanceProcess(*processIdentifier);
    }

    // Advances one process's generation only, and answers it (1 for its first).
    uint64_t advanceProcess(int32_t processIdentifier) {
        auto& generation = byProcess_[processIdentifier];
        generation = nextGeneration(generation);
        return generation;
    }

private:
    uint64_t global_ = 0;
    std::map<int32_t, uint64_t> byProcess_;
};

// A fence's process-wide table, reached only under its lock. Created on first use and never
// freed: the tap thread may record while the process exits.
template <class Table>
Locked<Table>& captureFenceTable() {
    static NoDestructor<Locked<Table>> shared;
    return *shared;
}

}  // namespace corvaline
