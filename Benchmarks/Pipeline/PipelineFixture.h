#pragma once

// The pipeline the pipeline benchmarks drive: a pipeline over a model executor that answers at
// once (or holds its answer and offers a proven prefix instead) and an output executor that shows
// at once, on the process's real main run loop, from the main thread. Built in a source of its own
// (PipelineFixture.cpp), so that the benchmarks' compile holds only the timing.

#include <memory>
#include <string>

namespace corvaline::benchmarks::pipeline {

class Fixture final {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // The draft read and handed to the pipeline, until the pipeline has taken it.
    void update(const std::string& draft);
    // Until a suggestion is on screen.
    void drainUntilShown();
    // A fixed number of main run loop turns, enough for what the last operation left behind.
    void drain();
    // The model holds its answers from now on.
    void holdAnswers();
    // The model offers the proven prefix " world again today" of the answer it holds.
    void offerProvenPrefix();
    // The held answer ends cancelled.
    void cancelHeldAnswer();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace corvaline::benchmarks::pipeline
