#pragma once

// Predicts a text field's next surface state without reading the application: after a typed
// character, a deletion, or the system's own typing of accepted text. Every projected state
// carries the proof kind `projected`; when the caret cannot be predicted it carries no
// placement and cannot inject. Pure functions; safe on any thread (the font measuring used
// without a measurer is called on the main thread by its callers).

#include "Platform/Core/SharedText.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class SurfaceAdapterSuggestionSurfaceProjector final {
public:
    SurfaceAdapterSuggestionSurfaceProjector() = delete;

    // (prefix, added text, placement) → width of the added text after the prefix. Callable from
    // any thread.
    using ContextualAdvanceMeasurer =
        std::function<std::optional<double>(std::string_view prefix, std::string_view text, const SuggestionPlacement&)>;

    static std::optional<SuggestionSurfaceState> projectKeystroke(
        const SuggestionSurfaceState& base, uint64_t toRevisionId, const std::optional<std::string>& insertedText,
        int64_t deletedCount, SuggestionKeystrokeProjectionDisplayReadiness displayReadiness,
        const ContextualAdvanceMeasurer& contextualAdvanceMeasurer = {});

    // Keeps the base's revision.
    static SuggestionSurfaceState projectAcceptedText(std::string_view acceptedText, const SuggestionSurfaceState& base,
                                                      const ContextualAdvanceMeasurer& contextualAdvanceMeasurer = {});

    static SuggestionSurfaceState nonRenderableAcceptedSurface(std::string_view acceptedText,
                                                               const SuggestionSurfaceState& base);

    // The last line of the text (after its last newline character), at most its last 64 characters.
    static std::string_view currentLineTail(std::string_view text);

    static std::optional<double> contextualAdvance(std::string_view prefix, std::string_view text,
                                                   const SuggestionPlacement& placement,
                                                   const ContextualAdvanceMeasurer& measurer);

private:
    static std::optional<SuggestionPlacement> projectedInsertionPlacement(const SuggestionSurfaceState& base,
                                                                          std::string_view insertedText,
                                                                          const ContextualAdvanceMeasurer& measurer);
    static SuggestionSurfaceState makeSurface(const SuggestionSurfaceState& base, uint64_t revisionId,
                                              SharedText draft, std::optional<SuggestionPlacement> placement);
};

}  // namespace corvaline
