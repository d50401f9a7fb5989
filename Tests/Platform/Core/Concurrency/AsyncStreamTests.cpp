#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Platform/Core/Concurrency/MisuseRecorder.h"
#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Stream = AsyncStream<int>;
using Yield = Stream::YieldResult;

// Consumes the stream to its end.
Task<std::vector<int>> collect(Stream stream) {
    return Task<std::vector<int>>::start([stream]() -> Async<std::vector<int>> {
        std::vector<int> seen;
        while (auto element = co_await stream.next()) seen.push_back(*element);
        co_return seen;
    });
}

TEST(AsyncStream, BuffersAccordingToItsPolicy) {
    constexpr int64_t unlimited = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        StreamBufferingPolicy policy;
        std::vector<Yield> results;
        std::vector<int> consumed;
    };
    const std::vector<Case> cases{
        {"unbounded", StreamBufferingPolicy::unbounded(), {Yield::enqueued(unlimited), Yield::enqueued(unlimited), Yield::enqueued(unlimited), Yield::enqueued(unlimited)}, {1, 2, 3, 4}},
        {"oldest 2 keeps the first and drops new ones", StreamBufferingPolicy::bufferingOldest(2), {Yield::enqueued(1), Yield::enqueued(0), Yield::dropped(3), Yield::dropped(4)}, {1, 2}},
        {"newest 2 keeps the last and drops the oldest", StreamBufferingPolicy::bufferingNewest(2), {Yield::enqueued(1), Yield::enqueued(0), Yield::dropped(1), Yield::dropped(2)}, {3, 4}},
        {"newest 0 keeps nothing", StreamBufferingPolicy::bufferingNewest(0), {Yield::dropped(1), Yield::dropped(2), Yield::dropped(3), Yield::dropped(4)}, {}},
        {"oldest 0 keeps nothing", StreamBufferingPolicy::bufferingOldest(0), {Yield::dropped(1), Yield::dropped(2), Yield::dropped(3), Yield::dropped(4)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestExecutor executor;
        auto [stream, continuation] = Stream::makeStream(c.policy);
        std::vector<Yield> results;
        for (int element = 1; element <= 4; ++element) results.push_back(continuation.yield(element));
        continuation.finish();
        EXPECT_EQ(continuation.yield(5), Yield::terminated());
        auto consumer = collect(stream);
        executor.runUntilIdle();
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(consumer.result(), c.consumed) << "buffered elements still arrive after finish";
    }
}

TEST(AsyncStream, HandsAnElementStraightToAWaitingConsumerWhateverThePolicy) {
    TestExecutor executor;
    auto [stream, continuation] = Stream::makeStream(StreamBufferingPolicy::bufferingNewest(0));
    auto consumer = collect(stream);
    executor.runUntilIdle();
    EXPECT_EQ(continuation.yield(1), Yield::enqueued(0));
    EXPECT_EQ(continuation.yield(2), Yield::dropped(2)) << "the consumer has not taken the first one back yet";
    executor.runUntilIdle();
    EXPECT_EQ(continuation.yield(3), Yield::enqueued(0));
    continuation.finish();
    executor.runUntilIdle();
    EXPECT_EQ(consumer.result(), (std::vector<int>{1, 3}));
}

TEST(AsyncStream, AConsumerCancelledWhileWaitingWakesAndItsIterationEnds) {
    for (bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "cancelled from another thread" : "cancelled on the main thread");
        TestExecutor executor;
        auto [stream, continuation] = Stream::makeStream();
        std::vector<StreamTermination> terminations;
        continuation.setOnTermination([&](StreamTermination why) { terminations.push_back(why); });
        continuation.yield(1);
        auto consumer = collect(stream);
        executor.runUntilIdle();
        ASSERT_FALSE(consumer.isFinished());

        if (fromAnotherThread) std::thread([&] { consumer.cancel(); }).join();
        else consumer.cancel();
        executor.runUntilIdle();
        ASSERT_TRUE(consumer.isFinished());
        EXPECT_EQ(consumer.result(), std::vector<int>{1});
        EXPECT_EQ(terminations, std::vector<StreamTermination>{StreamTermination::cancelled});
        EXPECT_EQ(continuation.yield(2), Yield::terminated());
        continuation.finish();
        EXPECT_EQ(terminations.size(), 1u) << "the handler runs once";
    }
}

TEST(AsyncStream, AnAlreadyCancelledConsumerGetsWhatIsBufferedThenTheEnd) {
    TestExecutor executor;
    auto [stream, continuation] = Stream::makeStream();
    continuation.yield(1);
    auto consumer = collect(stream);
    consumer.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(consumer.result(), std::vector<int>{1});
}

TEST(AsyncStream, TerminatesWhenEitherEndIsDropped) {
    TestExecutor executor;
    std::vector<StreamTermination> terminations;
    auto record = [&](StreamTermination why) { terminations.push_back(why); };
    std::optional<Task<std::vector<int>>> consumer;
    {
        auto [stream, continuation] = Stream::makeStream();
        continuation.setOnTermination(record);
        continuation.yield(1);
        consumer = collect(stream);
        executor.runUntilIdle();
    }
    executor.runUntilIdle();
    ASSERT_TRUE(consumer->isFinished()) << "a consumer is not left waiting on a producer that is gone";
    EXPECT_EQ(consumer->result(), std::vector<int>{1});

    std::optional<Stream::Continuation> producer;
    {
        auto [stream, continuation] = Stream::makeStream();
        continuation.setOnTermination(record);
        producer = continuation;
    }
    EXPECT_EQ(producer->yield(1), Yield::terminated());
    EXPECT_EQ(terminations, (std::vector<StreamTermination>{StreamTermination::finished, StreamTermination::cancelled}));

    std::vector<StreamTermination> late;
    producer->setOnTermination([&](StreamTermination why) { late.push_back(why); });
    EXPECT_EQ(late, std::vector<StreamTermination>{StreamTermination::cancelled}) << "set after the end, it runs at once";
}

// The consumer's cancellation, the producer's finish and its yields race from three threads:
// the stream ends once, the consumer is not left waiting, and nothing it got was made up.
TEST(AsyncStream, TerminatesOnceWhenCancelFinishAndYieldsRace) {
    TestExecutor executor;
    for (int round = 0; round < 200; ++round) {
        auto [stream, continuation] = Stream::makeStream(Stream::BufferingPolicy::bufferingNewest(2));
        std::atomic<int> terminations = 0;
        continuation.setOnTermination([&](StreamTermination) { ++terminations; });
        auto consumer = collect(stream);
        executor.runUntilIdle();
        std::thread producer([continuation = continuation] {
            for (int i = 1; i <= 50; ++i) continuation.yield(i);
        });
        std::thread canceller([&] { consumer.cancel(); });
        std::thread finisher([continuation = continuation] { continuation.finish(); });
        while (!consumer.isFinished()) executor.runUntilIdle();
        producer.join();
        canceller.join();
        finisher.join();
        EXPECT_EQ(terminations, 1) << "round " << round;
        const auto seen = consumer.result();
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LE(seen.size(), 50u);
    }
}

TEST(AsyncStream, RefusesASecondConsumerWhileOneWaits) {
    testing::MisuseRecorder misuse;
    TestExecutor executor;
    auto [stream, continuation] = Stream::makeStream();
    auto first = collect(stream);
    executor.runUntilIdle();
    auto second = collect(stream);
    executor.runUntilIdle();
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(second.result().empty());
    EXPECT_EQ(misuse.messages().size(), 1u);
    continuation.yield(1);
    continuation.finish();
    executor.runUntilIdle();
    EXPECT_EQ(first.result(), std::vector<int>{1});
}

TEST(AsyncStream, ProducersOnOtherThreadsLoseNothingAndKeepTheirOrder) {
    TestExecutor executor;
    auto [stream, continuation] = AsyncStream<std::string>::makeStream();
    auto consumer = Task<std::vector<std::string>>::start([stream = stream]() -> Async<std::vector<std::string>> {
        std::vector<std::string> seen;
        while (auto element = co_await stream.next()) seen.push_back(*element);
        co_return seen;
    });
    constexpr int perProducer = 2000;
    std::atomic<int> producing = 2;
    auto produce = [&producing, continuation = continuation](char tag) {
        for (int i = 0; i < perProducer; ++i) continuation.yield(std::string(1, tag) + std::to_string(i));
        if (--producing == 0) continuation.finish();
    };
    std::thread a(produce, 'a');
    std::thread b(produce, 'b');
    // The consumer keeps taking elements while the producers run.
    while (producing.load() > 0) executor.runUntilIdle();
    a.join();
    b.join();
    executor.runUntilIdle();

    ASSERT_TRUE(consumer.isFinished());
    const auto seen = consumer.result();
    ASSERT_EQ(seen.size(), 2u * perProducer);
    int nextA = 0;
    int nextB = 0;
    for (const auto& element : seen) {
        int& next = element[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(element.substr(1), std::to_string(next));
        ++next;
    }
}

}  // namespace
}  // namespace corvaline
