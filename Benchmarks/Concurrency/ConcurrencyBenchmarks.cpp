#include <benchmark/benchmark.h>

#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Every benchmark runs on the process's real main run loop, from the main thread.

Async<int> one() { co_return 1; }

// Starting a trivial task and running the loop until it has finished.
void taskRoundTrip(benchmark::State& state) {
    auto& loop = MainRunLoop::shared();
    for (auto _ : state) {
        auto task = Task<int>::start([]() -> Async<int> { co_return 1; });
        while (!task.isFinished()) loop.drainReady();
        benchmark::DoNotOptimize(task.result());
    }
}
BENCHMARK(taskRoundTrip);

// One await of an Async that completes at once, inside a running task.
void awaitInsideATask(benchmark::State& state) {
    auto& loop = MainRunLoop::shared();
    const auto awaits = state.max_iterations;
    auto task = Task<long>::start([awaits]() -> Async<long> {
        long sum = 0;
        for (benchmark::IterationCount i = 0; i < awaits; ++i) sum += co_await one();
        co_return sum;
    });
    for (auto _ : state) {
        // The whole loop of awaits runs in the first drain; the rest count nothing.
        loop.drainReady();
    }
    benchmark::DoNotOptimize(task.result());
}
BENCHMARK(awaitInsideATask)->Iterations(1'000'000);

// From a post on another thread (a run-loop thread woken for it, as the event tap's is by an
// event) until the job runs on the main thread, whose loop is blocked waiting for work.
void crossThreadPost(benchmark::State& state) {
    auto& loop = MainRunLoop::shared();
    RunLoopThread poster("poster");
    poster.start();
    uint64_t postedAt = 0;
    uint64_t ranAt = 0;
    for (auto _ : state) {
        poster.perform([&] {
            postedAt = Clock::uptimeNanoseconds();
            loop.post([&] {
                ranAt = Clock::uptimeNanoseconds();
                loop.stop();
            });
        });
        loop.run();
        state.SetIterationTime(static_cast<double>(ranAt - postedAt) / 1e9);
    }
    poster.stop();
}
BENCHMARK(crossThreadPost)->UseManualTime();

// A yield on the main thread until a consumer task waiting on the stream has the element.
void streamHandOff(benchmark::State& state) {
    auto& loop = MainRunLoop::shared();
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    long received = 0;
    auto consumer = Task<>::start([stream = stream, &received]() -> Async<void> {
        while (auto element = co_await stream.next()) received += *element;
    });
    loop.drainReady();
    long expected = 0;
    for (auto _ : state) {
        continuation.yield(1);
        ++expected;
        while (received != expected) loop.drainReady();
    }
    continuation.finish();
    while (!consumer.isFinished()) loop.drainReady();
}
BENCHMARK(streamHandOff);

// A yield on another thread until the consumer task on the (blocked) main loop has the element.
void crossThreadStreamHandOff(benchmark::State& state) {
    auto& loop = MainRunLoop::shared();
    auto [stream, continuation] = AsyncStream<uint64_t>::makeStream();
    uint64_t latency = 0;
    auto consumer = Task<>::start([stream = stream, &latency, &loop]() -> Async<void> {
        while (auto yieldedAt = co_await stream.next()) {
            latency = Clock::uptimeNanoseconds() - *yieldedAt;
            loop.stop();
        }
    });
    loop.drainReady();
    RunLoopThread producer("producer");
    producer.start();
    for (auto _ : state) {
        producer.perform([continuation = continuation] { continuation.yield(Clock::uptimeNanoseconds()); });
        loop.run();
        state.SetIterationTime(static_cast<double>(latency) / 1e9);
    }
    producer.stop();
    continuation.finish();
    while (!consumer.isFinished()) loop.drainReady();
}
BENCHMARK(crossThreadStreamHandOff)->UseManualTime();

}  // namespace
}  // namespace corvaline
