#pragma once

// What the pipeline benchmarks (ModelRoad, Pipeline, PipelineKeystroke) feed their pipeline and
// draw it with, compiled once (BenchmarkPipeline.cpp): a notes compose field ready for a
// suggestion, its writing contract, a text measurer and an output that shows at once.

#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {
class AutocompleteTextMeasuring;
}

namespace corvaline::benchmarks {

// The field "notes:compose" holding `draft`, its caret at x 180 in a compose frame `composeWidth`
// points wide from x 100, read live and able to take an injection.
SuggestionSurfaceState readyNotesSurface(const std::string& draft, uint64_t revisionId, double composeWidth = 600);

// The field's whole draft under the prompt prefix "Notes:\n".
WritingAutocompleteContract notesWritingContract(const SuggestionSurfaceState& surface);

// Ten points per character.
std::shared_ptr<AutocompleteTextMeasuring> fixedWidthMeasurer();

// Shows every suggestion at once and clears it at once. An output that types answers every
// injection as posted while it may continue; one that does not attempts none.
class ShowingOutput final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    explicit ShowingOutput(bool types = false) : types_(types) {}

    // The suggestion on screen.
    std::optional<uint64_t> screen;

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState proof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState before,
                                            SuggestionSurfaceState after,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

private:
    bool types_;
};

}  // namespace corvaline::benchmarks
