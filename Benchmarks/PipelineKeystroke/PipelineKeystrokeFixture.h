#pragma once

// The pipeline the keystroke benchmarks drive: a pipeline over a model executor that answers at
// once and an output executor that shows and types at once, on the process's real main run loop,
// from the main thread. Built in sources of their own, so that the benchmarks' compile holds only
// the timing: the pipeline, its hand-off and the executors behind them
// (PipelineKeystrokeFixture.cpp), and the keystroke and the Tab
// (PipelineKeystrokeFixture+Interactions.cpp).

#include <cstdint>
#include <functional>
#include <memory>

namespace corvaline {
class AutocompleteModelExecuting;
class AutocompleteTextMeasuring;
class SuggestionSurfaceInjecting;
class SuggestionSurfaceRendering;
}  // namespace corvaline

namespace corvaline::benchmarks::pipeline_keystroke {

class Fixture final {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // "Hello" read and answered, its suggestion on screen.
    void show();
    // Takes the shown suggestion's next acceptance token for acceptNext().
    void takeAcceptanceToken();

    // The first character of the shown suggestion typed, until the pipeline has handled it;
    // whether it was committed.
    bool typeSpace();
    // One Tab with the token taken, until the pipeline has handled it; whether it was accepted.
    bool acceptNext();

    // A fixed number of main run loop turns, enough for what the last operation left behind.
    static void drain();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The executors behind the pipeline (PipelineKeystrokeFixture.cpp).

// Answers every request at once with the same five-word answer.
std::shared_ptr<AutocompleteModelExecuting> answeringModelExecutor();

// Shows at once and types whatever it is given; one executor behind both sides.
struct TypingOutput {
    std::shared_ptr<SuggestionSurfaceRendering> renderer;
    std::shared_ptr<SuggestionSurfaceInjecting> injector;
    // Whether a suggestion is on screen.
    std::function<bool()> showing;

    static TypingOutput make();
};

}  // namespace corvaline::benchmarks::pipeline_keystroke
