// The interactions the keystroke benchmarks time, each until the pipeline has handled it.

#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixtureParts.h"

#include <optional>

#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline::benchmarks::pipeline_keystroke {

namespace {

template <class T>
void drainUntilFinished(const Task<T>& task) {
    while (!task.isFinished()) MainRunLoop::shared().drainReady();
}

}  // namespace

bool Fixture::typeSpace() {
    auto task = Task<std::optional<SuggestionSurfaceState>>::start(
        [target = parts_->pipeline, keystroke = parts_->keystroke,
         before = parts_->before]() -> Async<std::optional<SuggestionSurfaceState>> {
            co_return co_await target->handleSurfaceInteraction(keystroke, before);
        });
    drainUntilFinished(task);
    return task.result() && task.result()->draft == "Hello ";
}

bool Fixture::acceptNext() {
    auto task = Task<AutocompleteAcceptanceResult>::start(
        [target = parts_->pipeline, surface = parts_->before, token = *parts_->token]() -> Async<AutocompleteAcceptanceResult> {
            co_return co_await target->acceptNext(surface, token, SuggestionInjectionPostAuthorization::unrestricted(),
                                                  std::nullopt, nullptr, [] { return true; });
        });
    drainUntilFinished(task);
    return task.result().is<AutocompleteAcceptanceResult::Accepted>();
}

}  // namespace corvaline::benchmarks::pipeline_keystroke
