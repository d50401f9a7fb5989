// The executors behind the keystroke benchmarks' pipeline.

#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixture.h"

#include "Benchmarks/BenchmarkPipeline.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Runtime/Pipeline/AutocompleteModelExecuting.h"

namespace corvaline::benchmarks::pipeline_keystroke {

namespace {

const std::vector<std::string> kAnswer{" world", " again", " today", " and", " more"};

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

}  // namespace

std::shared_ptr<AutocompleteModelExecuting> answeringModelExecutor() {
    return std::make_shared<AnsweringModelExecutor>();
}

TypingOutput TypingOutput::make() {
    auto executor = std::make_shared<ShowingOutput>(true);
    return {.renderer = executor, .injector = executor, .showing = [executor] { return executor->screen.has_value(); }};
}

}  // namespace corvaline::benchmarks::pipeline_keystroke
