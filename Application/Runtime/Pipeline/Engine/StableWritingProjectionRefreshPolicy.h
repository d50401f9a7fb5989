#pragma once

#include <string_view>

namespace corvaline {

// What a surface-only refresh may do with the anchored writing projection. The case name is the
// "reason" of the invalidation decision a refresh records when it drops the anchor.
enum class StableWritingProjectionRefreshPolicy {
    // Reuse the anchored projection while it validates against the new proof and the lease holds.
    useIfProven,
    // Reuse it only when its contract carries a prompt context frame; keep it suspended until a
    // full-context read, and oblige the session to recover full context.
    suspendIfFrameBacked,
    // Drop the anchor before reconciling.
    invalidate,
};

std::string_view name(StableWritingProjectionRefreshPolicy policy);

}  // namespace corvaline
