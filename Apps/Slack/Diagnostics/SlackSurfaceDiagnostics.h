#pragma once

// Why a display plan was not drawn on a Slack surface, as a flat field map: the plan, the proof
// it was planned against, the surface read at render time, and the comparisons between them.
// User text never enters the map: drafts, suggestion text and acceptance units appear as their
// lengths in characters.

#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <map>
#include <optional>
#include <string>

namespace corvaline {

struct SlackRenderRejectedReport {
    SuggestionDisplayPlan displayPlan;
    SuggestionSurfaceState surfaceProof;
    std::optional<SuggestionSurfaceState> currentSurface;
    std::string reason;
};

class SlackSurfaceDiagnosticsValidation final {
public:
    SlackSurfaceDiagnosticsValidation() = delete;

    static std::map<std::string, std::string> renderRejectedFields(const SuggestionDisplayPlan& displayPlan,
                                                                   const SuggestionSurfaceState& surfaceProof,
                                                                   const std::optional<SuggestionSurfaceState>& currentSurface,
                                                                   const std::string& reason);
};

class SlackSurfaceDiagnostics final {
public:
    SlackSurfaceDiagnostics() = delete;

private:
    friend class SlackSurfaceDiagnosticsValidation;
    using Fields = std::map<std::string, std::string>;

    static Fields fields(const SlackRenderRejectedReport& report);
    static Fields surfaceFields(const SuggestionSurfaceState& state, const std::string& prefix);
    static Fields placementFields(const SuggestionPlacement& placement, const std::string& prefix);
    static Fields rectFields(const SuggestionRect& rect, const std::string& prefix);
};

}  // namespace corvaline
