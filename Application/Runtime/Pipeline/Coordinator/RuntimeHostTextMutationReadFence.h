#pragma once

// Brackets one read of a host's text field between two snapshots of the process's host
// text-mutation capture fence. A read that started before every captured key was delivered to
// the host and resolved by the runtime, or during which the fence moved, is not trusted: it comes
// back deferred, with the generation a caller should retry for. A trusted read comes back with
// the commit fence that travels with everything decided from it.
//
//     auto result = RuntimeHostTextMutationReadFence::read(pid, [&] { return reader(root, revision); });
//     if (auto completed = result.as<RuntimeHostTextMutationFencedReadResult<Surface>::Completed>()) ...
//
// Main thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeHostTextMutationCommitFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

// Why a read was not used.
struct RuntimeHostTextMutationReadDeferral {
    // The captured generation of the snapshot that deferred it ("before" for "beforeRead",
    // "after" for "afterRead"): the generation to retry for.
    std::optional<uint64_t> capturedGeneration;
    // "beforeRead" or "afterRead".
    std::string stage;
    std::string reason;
    HostTextMutationCaptureFence::Snapshot before;
    // Absent for "beforeRead".
    std::optional<HostTextMutationCaptureFence::Snapshot> after;

    bool operator==(const RuntimeHostTextMutationReadDeferral&) const = default;
};

template <class Value>
struct RuntimeHostTextMutationFencedReadResult {
    struct Completed {
        // The read is moved once, into its place in the result.
        Completed(Value&& read, RuntimeHostTextMutationCommitFence fence)
            : value(std::move(read)), commitFence(std::move(fence)) {}

        Value value;
        RuntimeHostTextMutationCommitFence commitFence;
        bool operator==(const Completed&) const = default;
    };
    struct Deferred {
        RuntimeHostTextMutationReadDeferral deferral;
        bool operator==(const Deferred&) const = default;
    };

    std::variant<Completed, Deferred> value;

    static RuntimeHostTextMutationFencedReadResult completed(Value&& value, RuntimeHostTextMutationCommitFence commitFence) {
        return {std::variant<Completed, Deferred>(std::in_place_index<0>, std::move(value), std::move(commitFence))};
    }
    static RuntimeHostTextMutationFencedReadResult deferred(RuntimeHostTextMutationReadDeferral deferral) {
        return {Deferred{std::move(deferral)}};
    }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const RuntimeHostTextMutationFencedReadResult&) const = default;
};

namespace read_fence_detail {
template <class T>
inline constexpr bool isAsync = false;
template <class T>
inline constexpr bool isAsync<Async<T>> = true;
}  // namespace read_fence_detail

class RuntimeHostTextMutationReadFence final {
public:
    RuntimeHostTextMutationReadFence() = delete;

    static constexpr std::string_view beforeReadStage = "beforeRead";
    static constexpr std::string_view afterReadStage = "afterRead";
    static constexpr std::string_view changedDuringReadReason = "mutationBoundaryChangedDuringRead";

    // The synchronous form: `perform` is called at most once, and only under a resolved fence.
    template <class Perform>
        requires(!read_fence_detail::isAsync<std::invoke_result_t<Perform&>>)
    static RuntimeHostTextMutationFencedReadResult<std::invoke_result_t<Perform&>> read(int32_t processIdentifier,
                                                                                        Perform&& perform) {
        using Value = std::invoke_result_t<Perform&>;
        using Result = RuntimeHostTextMutationFencedReadResult<Value>;
        CORVALINE_ASSERT_MAIN_THREAD();
        const HostTextMutationCaptureFence::Snapshot before = HostTextMutationCaptureFence::snapshot(processIdentifier);
        if (!isResolved(before)) return Result::deferred(deferredBeforeRead(before));
        Value value = perform();
        return settle<Value>(processIdentifier, before, std::move(value));
    }

    // The asynchronous form, for a `perform` that returns an Async; awaited on the main thread.
    template <class Perform>
        requires read_fence_detail::isAsync<std::invoke_result_t<Perform&>>
    static Async<RuntimeHostTextMutationFencedReadResult<typename std::invoke_result_t<Perform&>::value_type>> read(
        int32_t processIdentifier, Perform perform) {
        using Value = typename std::invoke_result_t<Perform&>::value_type;
        using Result = RuntimeHostTextMutationFencedReadResult<Value>;
        CORVALINE_ASSERT_MAIN_THREAD();
        const HostTextMutationCaptureFence::Snapshot before = HostTextMutationCaptureFence::snapshot(processIdentifier);
        if (!isResolved(before)) co_return Result::deferred(deferredBeforeRead(before));
        Value value = co_await perform();
        co_return settle<Value>(processIdentifier, before, std::move(value));
    }

    // Every captured key delivered to the host and resolved by the runtime.
    static bool isResolved(const HostTextMutationCaptureFence::Snapshot& snapshot);
    // "resolved", "runtimeResolutionPending", "hostDeliveryPending" or
    // "hostDeliveryAndRuntimeResolutionPending".
    static std::string unresolvedReason(const HostTextMutationCaptureFence::Snapshot& snapshot);
    // prefix + "CapturedGeneration", "HostDeliveryGeneration" and "RuntimeResolutionGeneration",
    // each the decimal value or "nil".
    static std::map<std::string, std::string> snapshotFields(const HostTextMutationCaptureFence::Snapshot& snapshot,
                                                             std::string_view prefix);

private:
    static RuntimeHostTextMutationReadDeferral deferredBeforeRead(const HostTextMutationCaptureFence::Snapshot& before);
    static std::optional<RuntimeHostTextMutationReadDeferral> deferralAfterRead(
        const HostTextMutationCaptureFence::Snapshot& before, const HostTextMutationCaptureFence::Snapshot& after);

    template <class Value>
    static RuntimeHostTextMutationFencedReadResult<Value> settle(int32_t processIdentifier,
                                                                 const HostTextMutationCaptureFence::Snapshot& before,
                                                                 Value value) {
        using Result = RuntimeHostTextMutationFencedReadResult<Value>;
        const HostTextMutationCaptureFence::Snapshot after = HostTextMutationCaptureFence::snapshot(processIdentifier);
        if (std::optional<RuntimeHostTextMutationReadDeferral> deferral = deferralAfterRead(before, after)) {
            return Result::deferred(std::move(*deferral));
        }
        return Result::completed(std::move(value),
                                 RuntimeHostTextMutationCommitFence{.processIdentifier = processIdentifier, .snapshot = after});
    }
};

}  // namespace corvaline
