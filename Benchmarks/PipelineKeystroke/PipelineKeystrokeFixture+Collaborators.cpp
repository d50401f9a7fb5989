// The executors behind the keystroke benchmarks' pipeline.

#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Runtime/Pipeline/AutocompleteModelExecuting.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"

namespace corvaline::benchmarks::pipeline_keystroke {

namespace {

const std::vector<std::string> kAnswer{" world", " again", " today", " and", " more"};

class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

InferenceTokenDistributionFacts facts(const std::vector<std::string>& tokens) {
    std::vector<InferenceVisibleTokenFact> visible;
    int64_t offset = 0;
    for (const std::string& token : tokens) {
        visible.push_back({.sampledTokenIndex = static_cast<int64_t>(visible.size()),
                           .text = token,
                           .utf8Offset = offset,
                           .utf8Length = static_cast<int64_t>(token.size())});
        offset += static_cast<int64_t>(token.size());
    }
    const auto count = static_cast<int64_t>(tokens.size());
    return InferenceTokenDistributionFacts({.generatedTokenCount = count,
                                            .sampledTokenCount = count,
                                            .generationTermination = InferenceGenerationTermination::stopToken,
                                            .visibleTokenFacts = visible});
}

class AnsweringModelExecutor final : public AutocompleteModelExecuting {
public:
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string>) override {
        std::string text;
        for (const std::string& token : kAnswer) text += token;
        co_return AutocompleteModelExecutionOutcome::chunk({.requestID = request.id, .text = text, .facts = facts(kAnswer)});
    }
    void cancelExecution(std::optional<uint64_t>, AutocompleteCancellationCachePolicy) override {}
};

class TypingExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    std::optional<uint64_t> screen;
    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState proof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        const uint64_t displayID = plan.displayID();
        co_return commit->show(proof, [this, displayID] { screen = displayID; return true; }, [this] { screen.reset(); });
    }
    Async<bool> clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform([this] { screen.reset(); });
    }
    Async<bool> clearSuggestion(std::optional<std::string>, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform([this] { screen.reset(); });
    }
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection, SuggestionSurfaceState, SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                            std::function<bool()> shouldContinue) override {
        if (!shouldContinue()) co_return SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
        co_return SuggestionInjectionResult::posted("posted");
    }
};

}  // namespace

std::shared_ptr<AutocompleteTextMeasuring> fixedWidthMeasurer() { return std::make_shared<FixedWidthMeasurer>(); }

std::shared_ptr<AutocompleteModelExecuting> answeringModelExecutor() {
    return std::make_shared<AnsweringModelExecutor>();
}

TypingOutput TypingOutput::make() {
    auto executor = std::make_shared<TypingExecutor>();
    return {.renderer = executor, .injector = executor, .showing = [executor] { return executor->screen.has_value(); }};
}

}  // namespace corvaline::benchmarks::pipeline_keystroke
