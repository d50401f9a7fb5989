#pragma once

#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// What a live read of a field offers the engine: a field is offered only under a usable surface
// identifier and with the caret collapsed at the end of the draft, and what it offers is an
// injectable live surface state. The native and agent-chat adapters differ only in which text is
// the draft and in their extra gates.
class LiveSurfaceOffer final {
public:
    LiveSurfaceOffer() = delete;

    static bool caretAtEnd(const SurfaceTextRange& selection, std::string_view draft);

    // The normalized identifier, when the selection is a caret at the end of `draft`.
    static std::optional<std::string> surfaceID(std::string_view surfaceID, const SurfaceTextRange& selection,
                                                std::string_view draft);

    static SuggestionSurfaceState state(std::string surfaceID, uint64_t revisionId, SharedText draft,
                                        std::optional<SuggestionPlacement> placement);

    // Both rules at once: the state, when the field may be offered.
    static std::optional<SuggestionSurfaceState> offered(std::string_view surfaceID, const SurfaceTextRange& selection,
                                                         uint64_t revisionId, std::string draft,
                                                         std::optional<SuggestionPlacement> placement);
};

}  // namespace corvaline
