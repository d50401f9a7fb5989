#pragma once

// An asynchronous sequence with one consumer and any number of producers.
//
//     auto [stream, continuation] = AsyncStream<Event>::makeStream(StreamBufferingPolicy::bufferingNewest(1));
//     continuation.setOnTermination([](StreamTermination why) { ... });
//     continuation.yield(event);                  // any thread: enqueued, dropped or terminated
//     continuation.finish();
//
//     while (auto event = co_await stream.next()) { ... }   // inside a task
//
// Buffering: unbounded keeps everything; bufferingOldest(n) keeps the first n
// waiting elements and drops new ones; bufferingNewest(n) keeps the last n and
// drops the oldest. An element given to a waiting consumer is never buffered.
// After finish() the consumer still receives what is buffered, then the end.
// A consumer task cancelled while it waits wakes at once and its iteration ends
// (the stream terminates as cancelled); so does destroying the last copy of the
// stream. Destroying the last copy of the continuation finishes the stream,
// so a consumer is never left waiting on a producer that is gone.
// The termination handler runs once, on the thread that terminated the stream
// (at once if the stream has already terminated when it is set).
// Only one next() may be pending at a time; a second is refused and reported.

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "Platform/Core/Concurrency/TaskCore.h"

namespace corvaline {

enum class StreamTermination { finished,
                               cancelled };

inline std::string_view name(StreamTermination termination) {
    return termination == StreamTermination::finished ? "finished" : "cancelled";
}

struct StreamBufferingPolicy {
    enum class Kind { unbounded,
                      bufferingOldest,
                      bufferingNewest };
    Kind kind = Kind::unbounded;
    int64_t limit = 0;

    static StreamBufferingPolicy unbounded();
    static StreamBufferingPolicy bufferingOldest(int64_t limit);
    static StreamBufferingPolicy bufferingNewest(int64_t limit);
    bool operator==(const StreamBufferingPolicy&) const = default;
};

template <class T>
struct StreamYieldResult {
    // `remaining` is how many more elements the buffer takes (the maximum for unbounded).
    struct Enqueued {
        int64_t remaining;
        bool operator==(const Enqueued&) const = default;
    };
    // The element that did not make it: the new one (oldest policy) or the evicted one (newest policy).
    struct Dropped {
        T element;
        bool operator==(const Dropped&) const = default;
    };
    struct Terminated {
        bool operator==(const Terminated&) const = default;
    };
    std::variant<Enqueued, Dropped, Terminated> value;

    static StreamYieldResult enqueued(int64_t remaining) { return {Enqueued{remaining}}; }
    static StreamYieldResult dropped(T element) { return {Dropped{std::move(element)}}; }
    static StreamYieldResult terminated() { return {Terminated{}}; }
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const StreamYieldResult&) const = default;
};

namespace detail {

template <class T>
class StreamStorage final {
public:
    struct Waiter {
        Waiter(std::shared_ptr<TaskCore> task, std::coroutine_handle<> frame) : wakeup(std::move(task), frame) {}
        Wakeup wakeup;
        std::optional<T> element;
    };

    explicit StreamStorage(StreamBufferingPolicy policy) : policy_(policy) {}

    StreamYieldResult<T> yield(T element) {
        UniqueMutexLock lock(mutex_);
        if (termination_) return StreamYieldResult<T>::terminated();
        const int64_t limit = policy_.kind == StreamBufferingPolicy::Kind::unbounded
                                  ? std::numeric_limits<int64_t>::max()
                                  : policy_.limit;
        if (auto waiter = std::move(waiter_)) {
            waiter->element.emplace(std::move(element));
            lock.unlock();
            if (waiter->wakeup.claim()) waiter->wakeup.wake();
            return StreamYieldResult<T>::enqueued(limit);
        }
        const auto size = static_cast<int64_t>(buffer_.size());
        switch (policy_.kind) {
            case StreamBufferingPolicy::Kind::unbounded:
                buffer_.push_back(std::move(element));
                return StreamYieldResult<T>::enqueued(limit);
            case StreamBufferingPolicy::Kind::bufferingOldest:
                if (size >= limit) return StreamYieldResult<T>::dropped(std::move(element));
                buffer_.push_back(std::move(element));
                return StreamYieldResult<T>::enqueued(limit - size - 1);
            case StreamBufferingPolicy::Kind::bufferingNewest:
                if (limit == 0) return StreamYieldResult<T>::dropped(std::move(element));
                if (size >= limit) {
                    T evicted = std::move(buffer_.front());
                    buffer_.pop_front();
                    buffer_.push_back(std::move(element));
                    return StreamYieldResult<T>::dropped(std::move(evicted));
                }
                buffer_.push_back(std::move(element));
                return StreamYieldResult<T>::enqueued(limit - size - 1);
        }
        return StreamYieldResult<T>::terminated();
    }

    void terminate(StreamTermination why) {
        UniqueMutexLock lock(mutex_);
        if (termination_) return;
        termination_ = why;
        auto handler = std::move(onTermination_);
        onTermination_ = nullptr;
        auto waiter = std::move(waiter_);
        lock.unlock();
        if (handler) handler(why);
        if (waiter && waiter->wakeup.claim()) waiter->wakeup.wake();
    }

    void setOnTermination(UniqueFunction<void(StreamTermination)> handler) {
        UniqueMutexLock lock(mutex_);
        if (!termination_) {
            onTermination_ = std::move(handler);
            return;
        }
        const auto why = *termination_;
        lock.unlock();
        if (handler) handler(why);
    }

    // Takes the next element or the end if one is there; false when the consumer has to wait.
    bool poll(std::optional<T>& out) {
        MutexLock lock(mutex_);
        return takeLocked(out);
    }

    // Installs `waiter` unless something arrived meanwhile; false (with `out` set) when it need not wait.
    bool wait(const std::shared_ptr<Waiter>& waiter, std::optional<T>& out) {
        UniqueMutexLock lock(mutex_);
        if (waiter_) {
            lock.unlock();
            reportConcurrencyMisuse("a stream was awaited by a second consumer while one was waiting; it got the end");
            out.reset();
            return false;
        }
        if (takeLocked(out)) return false;
        waiter_ = waiter;
        return true;
    }

    // The waiting frame is gone: forget it.
    void abandonWait(const std::shared_ptr<Waiter>& waiter) {
        MutexLock lock(mutex_);
        if (waiter_ == waiter) waiter_.reset();
    }

private:
    bool takeLocked(std::optional<T>& out) REQUIRES(mutex_) {
        if (!buffer_.empty()) {
            out.emplace(std::move(buffer_.front()));
            buffer_.pop_front();
            return true;
        }
        if (termination_) {
            out.reset();
            return true;
        }
        return false;
    }

    Mutex mutex_;
    const StreamBufferingPolicy policy_;
    std::deque<T> buffer_ GUARDED_BY(mutex_);
    std::optional<StreamTermination> termination_ GUARDED_BY(mutex_);
    UniqueFunction<void(StreamTermination)> onTermination_ GUARDED_BY(mutex_);
    std::shared_ptr<Waiter> waiter_ GUARDED_BY(mutex_);
};

template <class T>
class StreamNextAwaiter final {
public:
    explicit StreamNextAwaiter(std::shared_ptr<StreamStorage<T>> storage) : storage_(std::move(storage)) {}
    StreamNextAwaiter(const StreamNextAwaiter&) = delete;
    StreamNextAwaiter& operator=(const StreamNextAwaiter&) = delete;
    ~StreamNextAwaiter() {
        if (waiter_ && !resumed_) storage_->abandonWait(waiter_);
        if (handler_ != 0) task_->removeCancellationHandler(handler_);
    }

    bool await_ready() { return storage_->poll(result_); }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> frame) {
        task_ = &taskOf(frame);
        auto waiter = std::make_shared<typename StreamStorage<T>::Waiter>(task_->shared_from_this(), frame);
        if (!storage_->wait(waiter, result_)) return false;
        waiter_ = std::move(waiter);
        handler_ = task_->addCancellationHandler(
            [storage = storage_] { storage->terminate(StreamTermination::cancelled); });
        return true;
    }
    std::optional<T> await_resume() {
        resumed_ = true;
        if (handler_ != 0) task_->removeCancellationHandler(std::exchange(handler_, 0));
        if (waiter_) return std::move(waiter_->element);
        return std::move(result_);
    }

private:
    std::shared_ptr<StreamStorage<T>> storage_;
    std::optional<T> result_;
    std::shared_ptr<typename StreamStorage<T>::Waiter> waiter_;
    TaskCore* task_ = nullptr;
    uint64_t handler_ = 0;
    bool resumed_ = false;
};

}  // namespace detail

template <class T>
class AsyncStream final {
public:
    using BufferingPolicy = StreamBufferingPolicy;
    using YieldResult = StreamYieldResult<T>;

    // The producer end. Copyable; any thread.
    class Continuation final {
    public:
        YieldResult yield(T element) const { return end_->storage->yield(std::move(element)); }
        void finish() const { end_->storage->terminate(StreamTermination::finished); }
        void setOnTermination(UniqueFunction<void(StreamTermination)> handler) const {
            end_->storage->setOnTermination(std::move(handler));
        }

    private:
        friend class AsyncStream;
        struct End {
            explicit End(std::shared_ptr<detail::StreamStorage<T>> storage) : storage(std::move(storage)) {}
            ~End() { storage->terminate(StreamTermination::finished); }
            std::shared_ptr<detail::StreamStorage<T>> storage;
        };
        explicit Continuation(std::shared_ptr<End> end) : end_(std::move(end)) {}
        std::shared_ptr<End> end_;
    };

    static std::pair<AsyncStream, Continuation> makeStream(BufferingPolicy policy = BufferingPolicy::unbounded()) {
        auto storage = std::make_shared<detail::StreamStorage<T>>(policy);
        return {AsyncStream(std::make_shared<End>(storage)),
                Continuation(std::make_shared<typename Continuation::End>(storage))};
    }

    // The next element, or nullopt at the end. Awaited inside a task, one at a time.
    Async<std::optional<T>> next() const { return nextOf(end_); }

private:
    struct End {
        explicit End(std::shared_ptr<detail::StreamStorage<T>> storage) : storage(std::move(storage)) {}
        ~End() { storage->terminate(StreamTermination::cancelled); }
        std::shared_ptr<detail::StreamStorage<T>> storage;
    };
    explicit AsyncStream(std::shared_ptr<End> end) : end_(std::move(end)) {}

    static Async<std::optional<T>> nextOf(std::shared_ptr<End> end) {
        co_return co_await detail::StreamNextAwaiter<T>(end->storage);
    }

    std::shared_ptr<End> end_;
};

}  // namespace corvaline
