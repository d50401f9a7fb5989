#pragma once

#include <string_view>

namespace corvaline {

// What a session change asked of the pipeline came to.
enum class RuntimeAutocompletePipelineMutationResult {
    // The session was changed and its update applied.
    committed,
    // The host's text moved before the change could be made; nothing changed. Read again.
    staleHostTextMutationFence,
    // Nothing changed: the caller was cancelled, its guard refused, or there was nothing to commit.
    skipped,
};

std::string_view name(RuntimeAutocompletePipelineMutationResult result);

}  // namespace corvaline
