#pragma once

// Lock rules the compiler checks. State guarded by a mutex says so (`GUARDED_BY`), code that
// runs with a lock held says which (`REQUIRES`), and locks are taken by guard objects; clang's
// -Wthread-safety then reports every access without the lock. Other compilers see empty macros.
//
//     class Counter final {
//     public:
//         void add() EXCLUDES(mutex_) { MutexLock lock(mutex_); addLocked(); }
//     private:
//         void addLocked() REQUIRES(mutex_) { ++count_; }
//         Mutex mutex_;
//         int count_ GUARDED_BY(mutex_) = 0;
//     };
//
// std::mutex carries no annotations in the standard library this tree builds with, so guarded
// state uses `Mutex` and `MutexLock` (or `Locked<T>`, which holds its value behind one). A section
// that releases the lock before its scope ends, to call out, or that waits on a condition variable
// uses `UniqueMutexLock`; a predicate it waits with is a lambda marked REQUIRES(the mutex).

#include <mutex>
#include <utility>

#if defined(__clang__)
#define CORVALINE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CORVALINE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) CORVALINE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY CORVALINE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) CORVALINE_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) CORVALINE_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) CORVALINE_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) CORVALINE_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) CORVALINE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) CORVALINE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CORVALINE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CORVALINE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) CORVALINE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) CORVALINE_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) CORVALINE_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS CORVALINE_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace corvaline {

// A plain, non-recursive mutex the analysis knows.
class CAPABILITY("mutex") Mutex final {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    friend class UniqueMutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock final {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Holds a Mutex for its scope, or until unlock(); lock() takes it again. Its waits release the
// mutex while they block and hold it again when they return, so the analysis sees it held
// throughout. `Condition` is a std::condition_variable.
class SCOPED_CAPABILITY UniqueMutexLock final {
public:
    explicit UniqueMutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~UniqueMutexLock() RELEASE() = default;
    UniqueMutexLock(const UniqueMutexLock&) = delete;
    UniqueMutexLock& operator=(const UniqueMutexLock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }

    template <class Condition>
    void wait(Condition& condition) {
        condition.wait(lock_);
    }
    template <class Condition, class Predicate>
    void wait(Condition& condition, Predicate predicate) {
        condition.wait(lock_, std::move(predicate));
    }
    template <class Condition, class Duration, class Predicate>
    bool waitFor(Condition& condition, const Duration& timeout, Predicate predicate) {
        return condition.wait_for(lock_, timeout, std::move(predicate));
    }
    template <class Condition, class TimePoint>
    auto waitUntil(Condition& condition, const TimePoint& deadline) {
        return condition.wait_until(lock_, deadline);
    }
    template <class Condition, class TimePoint, class Predicate>
    bool waitUntil(Condition& condition, const TimePoint& deadline, Predicate predicate) {
        return condition.wait_until(lock_, deadline, std::move(predicate));
    }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace corvaline
