#include "Benchmarks/BenchmarkPipeline.h"

#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "Platform/Core/UnicodeText.h"

#include <string_view>
#include <utility>

namespace corvaline::benchmarks {

namespace {

class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

}  // namespace

SuggestionSurfaceState readyNotesSurface(const std::string& draft, uint64_t revisionId, double composeWidth) {
    return {.surfaceID = "notes:compose",
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(SuggestionPlacement{
                .composeFrame = {.x = 100, .y = 200, .width = composeWidth, .height = 40},
                .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
                .remainingInlineWidth = composeWidth - 200,
                .lineHeight = 16,
                .fontName = "Body",
                .fontSize = 13,
            }),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

WritingAutocompleteContract notesWritingContract(const SuggestionSurfaceState& surface) {
    return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                        .revisionId = surface.revisionId,
                                        .surroundingContextObservationRevision = std::nullopt,
                                        .promptPrefix = "Notes:\n",
                                        .promptCapacityFallback = std::nullopt,
                                        .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                        .promptUserDraft = surface.draft,
                                        .userDraft = surface.draft});
}

std::shared_ptr<AutocompleteTextMeasuring> fixedWidthMeasurer() { return std::make_shared<FixedWidthMeasurer>(); }

Async<SuggestionRenderResult> ShowingOutput::render(SuggestionDisplayPlan plan, SuggestionSurfaceState proof,
                                                    std::shared_ptr<SuggestionRenderCommit> commit) {
    const uint64_t displayID = plan.displayID();
    co_return commit->show(
        proof, [this, displayID] { screen = displayID; return true; }, [this] { screen.reset(); });
}

Async<bool> ShowingOutput::clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return commit->perform([this] { screen.reset(); });
}

Async<bool> ShowingOutput::clearSuggestion(std::optional<std::string>, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return commit->perform([this] { screen.reset(); });
}

Async<SuggestionInjectionResult> ShowingOutput::inject(SuggestionAuthorizedInjection, SuggestionSurfaceState,
                                                       SuggestionSurfaceState,
                                                       std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                                       std::function<bool()> shouldContinue) {
    if (!types_) co_return SuggestionInjectionResult::notAttempted("notUsed");
    if (!shouldContinue()) co_return SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
    co_return SuggestionInjectionResult::posted("posted");
}

}  // namespace corvaline::benchmarks
