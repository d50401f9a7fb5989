// Reads bracketed by the host text-mutation capture fence, with the fence moved as the event tap,
// the host and the input gateway would move it.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeHostTextMutationReadFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Fence = HostTextMutationCaptureFence;
using Snapshot = HostTextMutationCaptureFence::Snapshot;
using Result = RuntimeHostTextMutationFencedReadResult<std::string>;

// The fence's tables are process-wide: every scene uses a process of its own.
int32_t freshProcess() {
    static std::atomic<int32_t> next{960000};
    return next++;
}

// Brings a process's fence to captured / delivered / resolved (0: none).
void arrange(int32_t process, uint64_t captured, uint64_t delivered, uint64_t resolved) {
    for (uint64_t i = 0; i < captured; ++i) Fence::State::recordMutation(process);
    for (uint64_t g = 1; g <= delivered; ++g) Fence::recordHostDelivery(g, process);
    for (uint64_t g = 1; g <= resolved; ++g) Fence::recordRuntimeResolution(g, process);
}

// A key typed into the host and fully handled by everyone.
void typeSettledKey(int32_t process) {
    const uint64_t generation = Fence::State::recordMutation(process);
    Fence::recordHostDelivery(generation, process);
    Fence::recordRuntimeResolution(generation, process);
}

struct Scene {
    const char* what;
    uint64_t captured, delivered, resolved;
    // Runs inside the read.
    std::function<void(int32_t process)> duringRead;
    bool reads;
    // Absent: completed.
    std::optional<std::string> stage;
    std::optional<std::string> reason;
    // Of the deferral.
    std::optional<uint64_t> capturedGeneration;
};

const Scene scenes[] = {
    {"a process never typed into reads and completes", 0, 0, 0, nullptr, true, {}, {}, {}},
    {"a settled fence reads and completes", 3, 3, 3, nullptr, true, {}, {}, {}},
    {"resolution lagging", 5, 5, 4, nullptr, false, "beforeRead", "runtimeResolutionPending", 5},
    {"delivery lagging", 5, 4, 5, nullptr, false, "beforeRead", "hostDeliveryPending", 5},
    {"both lagging", 5, 4, 4, nullptr, false, "beforeRead", "hostDeliveryAndRuntimeResolutionPending", 5},
    {"a delivery without any capture", 0, 1, 0, nullptr, false, "beforeRead", "hostDeliveryPending", std::nullopt},
    {"a key captured during the read", 2, 2, 2, [](int32_t p) { Fence::State::recordMutation(p); }, true, "afterRead",
     "mutationBoundaryChangedDuringRead", 3},
    {"a key captured and settled during the read: the later snapshot is resolved but moved", 2, 2, 2, typeSettledKey,
     true, "afterRead", "mutationBoundaryChangedDuringRead", 3},
};

void expectOutcome(const Scene& scene, int32_t process, const Snapshot& before, const Result& result) {
    const Snapshot after = Fence::snapshot(process);
    if (!scene.stage) {
        const auto* completed = result.as<Result::Completed>();
        ASSERT_NE(completed, nullptr);
        EXPECT_EQ(completed->value, "read");
        EXPECT_EQ(completed->commitFence, (RuntimeHostTextMutationCommitFence{.processIdentifier = process, .snapshot = after}));
        return;
    }
    const auto* deferred = result.as<Result::Deferred>();
    ASSERT_NE(deferred, nullptr) << "the value read must be dropped";
    EXPECT_EQ(deferred->deferral.stage, *scene.stage);
    EXPECT_EQ(deferred->deferral.reason, *scene.reason);
    EXPECT_EQ(deferred->deferral.capturedGeneration, scene.capturedGeneration);
    EXPECT_EQ(deferred->deferral.before, before);
    if (*scene.stage == "afterRead") {
        EXPECT_EQ(deferred->deferral.after, after);
    } else {
        EXPECT_EQ(deferred->deferral.after, std::nullopt);
    }
}

TEST(RuntimeHostTextMutationReadFence, TrustsOnlyReadsThatNoKeyOvertook) {
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.what);
        {
            SCOPED_TRACE("synchronous");
            const int32_t process = freshProcess();
            arrange(process, scene.captured, scene.delivered, scene.resolved);
            const Snapshot before = Fence::snapshot(process);
            int reads = 0;
            const Result result = RuntimeHostTextMutationReadFence::read(process, [&] {
                ++reads;
                if (scene.duringRead) scene.duringRead(process);
                return std::string("read");
            });
            EXPECT_EQ(reads, scene.reads ? 1 : 0);
            expectOutcome(scene, process, before, result);
        }
        {
            SCOPED_TRACE("asynchronous");
            TestExecutor executor;
            const int32_t process = freshProcess();
            arrange(process, scene.captured, scene.delivered, scene.resolved);
            const Snapshot before = Fence::snapshot(process);
            auto reads = std::make_shared<int>(0);
            auto task = Task<Result>::start([process, reads, duringRead = scene.duringRead]() -> Async<Result> {
                auto perform = [process, reads, duringRead]() -> Async<std::string> {
                    ++*reads;
                    co_await sleepFor(std::chrono::milliseconds(5));
                    if (duringRead) duringRead(process);
                    co_return std::string("read");
                };
                co_return co_await RuntimeHostTextMutationReadFence::read(process, perform);
            });
            executor.runUntilIdle();
            executor.advanceToNextTimer();
            executor.runUntilIdle();
            ASSERT_TRUE(task.isFinished());
            EXPECT_EQ(*reads, scene.reads ? 1 : 0);
            expectOutcome(scene, process, before, task.result());
        }
    }
}

TEST(RuntimeHostTextMutationReadFence, SnapshotFieldsNameEachGenerationOrNil) {
    const Snapshot snapshot{.capturedGeneration = 7, .hostDeliveryGeneration = 6, .runtimeResolutionGeneration = std::nullopt};
    const std::map<std::string, std::string> expected{{"beforeCapturedGeneration", "7"},
                                                      {"beforeHostDeliveryGeneration", "6"},
                                                      {"beforeRuntimeResolutionGeneration", "nil"}};
    EXPECT_EQ(RuntimeHostTextMutationReadFence::snapshotFields(snapshot, "before"), expected);
}

}  // namespace
}  // namespace corvaline
