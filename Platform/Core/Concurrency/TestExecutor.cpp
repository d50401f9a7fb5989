#include "Platform/Core/Concurrency/TestExecutor.h"

#include "Platform/Core/NoDestructor.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

#include "Platform/Core/Concurrency/InstalledTestExecutor.h"
#include "Platform/Core/Concurrency/JobQueue.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/TaskCore.h"

namespace corvaline {

namespace {

std::atomic<TestExecutor*> installedExecutor{nullptr};
// Uses of the installed executor in progress (detail::withInstalledTestExecutor). An executor's
// destructor, once it is no longer installed, waits until none is left.
std::atomic<size_t> usesInProgress{0};
uint64_t nextGeneration = 1;  // guarded by the registry mutex

constexpr uint64_t initialUptime = 1'000'000'000;
constexpr double initialDate = 1'700'000'000;
// A test whose jobs keep posting jobs never goes idle; this many jobs in one run means it never will.
constexpr size_t runawayJobCount = 10'000'000;

}  // namespace

TestExecutor::TestExecutor()
    : queue_(std::make_unique<detail::JobQueue>()),
      uptime_(initialUptime),
      dateAtOrigin_{.secondsSince1970 = initialDate},
      dateOrigin_(initialUptime),
      owner_(std::this_thread::get_id()) {
    {
        MutexLock registry(registryMutex());
        TestExecutor* expected = nullptr;
        if (!installedExecutor.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
            throw std::logic_error("only one TestExecutor may be installed at a time");
        }
        generation_ = nextGeneration++;
    }
    detail::installClockSource(this);
}

namespace {

// Abandons the executor's tasks (their frames may still refer to queued work), then drops
// whatever their destruction left behind, until nothing is left.
void abandonEverything(TestExecutor& executor, FunctionRef<std::deque<Executor::Job>()> takeJobs) {
    for (;;) {
        const size_t abandoned = detail::TaskCore::abandonAll(&executor);
        auto jobs = takeJobs();
        if (abandoned == 0 && jobs.empty()) break;
        jobs.clear();
    }
}

}  // namespace

TestExecutor::~TestExecutor() {
    // Posts made from here on are dropped.
    const auto takeJobs = [this] {
        MutexLock lock(mutex_);
        tearingDown_ = true;
        return queue_->takeAll();
    };
    abandonEverything(*this, takeJobs);
    // Waits for clock reads in flight.
    detail::installClockSource(nullptr);
    {
        // Waits for any withInstalled() caller still using this executor.
        MutexLock registry(registryMutex());
        installedExecutor.store(nullptr, std::memory_order_seq_cst);
    }
    // Another thread may be inside a use that began before (a post through mainExecutor() or a
    // task started as the test ended): this memory stays the executor's until it has returned,
    // and what it queued or started goes too.
    while (usesInProgress.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    abandonEverything(*this, takeJobs);
}

TestExecutor* TestExecutor::installed() { return installedExecutor.load(std::memory_order_acquire); }

namespace detail {

// Counted before the executor is read: a destructor that finds no use in progress once it has
// uninstalled the executor has every later use read null (sequentially consistent on both sides).
bool withInstalledTestExecutor(FunctionRef<void(TestExecutor&)> use) {
    struct Counted {
        Counted() { usesInProgress.fetch_add(1, std::memory_order_seq_cst); }
        ~Counted() { usesInProgress.fetch_sub(1, std::memory_order_seq_cst); }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
    } counted;
    TestExecutor* executor = installedExecutor.load(std::memory_order_seq_cst);
    if (executor == nullptr) return false;
    use(*executor);
    return true;
}

}  // namespace detail

Mutex& TestExecutor::registryMutex() {
    static NoDestructor<Mutex> mutex;
    return *mutex;
}

void TestExecutor::post(Job job) {
    UniqueMutexLock lock(mutex_);
    if (tearingDown_) {
        lock.unlock();
        return;
    }
    queue_->push(std::move(job));
}

Executor::TimerId TestExecutor::postAfter(std::chrono::nanoseconds delay, Job job) {
    UniqueMutexLock lock(mutex_);
    if (tearingDown_) {
        lock.unlock();
        return 0;
    }
    return queue_->pushTimer(detail::deadlineAfter(uptime_.load(), delay), std::move(job));
}

bool TestExecutor::cancelTimer(TimerId timer) {
    UniqueMutexLock lock(mutex_);
    auto job = queue_->cancel(timer);
    lock.unlock();
    return job.has_value();
}

bool TestExecutor::isCurrent() const { return owner_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

bool TestExecutor::runOne() {
    UniqueMutexLock lock(mutex_);
    queue_->promoteDue(uptime_.load());
    auto job = queue_->popReady();
    lock.unlock();
    if (!job) return false;
    (*job)();
    return true;
}

size_t TestExecutor::runUntilIdle() {
    owner_.store(std::this_thread::get_id(), std::memory_order_release);
    size_t ran = 0;
    while (runOne()) {
        if (++ran == runawayJobCount) {
            reportConcurrencyMisuse("the test executor ran " + std::to_string(ran) +
                                    " jobs without going idle; a job keeps posting work");
            break;
        }
    }
    return ran;
}

void TestExecutor::advanceTo(uint64_t target) {
    for (;;) {
        UniqueMutexLock lock(mutex_);
        const auto next = queue_->nextDeadline();
        if (!next || *next > target) break;
        if (*next > uptime_.load()) uptime_.store(*next);
        lock.unlock();
        runUntilIdle();
    }
    if (target > uptime_.load()) uptime_.store(target);
    runUntilIdle();
}

void TestExecutor::advance(std::chrono::nanoseconds duration) {
    runUntilIdle();
    advanceTo(detail::deadlineAfter(uptime_.load(), duration));
}

bool TestExecutor::advanceToNextTimer() {
    runUntilIdle();
    const auto next = nextTimerDeadline();
    if (!next) return false;
    advanceTo(*next);
    return true;
}

size_t TestExecutor::pendingTimerCount() const {
    MutexLock lock(mutex_);
    return queue_->timerCount();
}

std::optional<uint64_t> TestExecutor::nextTimerDeadline() const {
    MutexLock lock(mutex_);
    return queue_->nextDeadline();
}

bool TestExecutor::hasReadyJobs() const {
    MutexLock lock(mutex_);
    return queue_->hasReady();
}

uint64_t TestExecutor::uptimeNanoseconds() const { return uptime_.load(); }

Date TestExecutor::date() const {
    MutexLock lock(mutex_);
    const double elapsed = static_cast<double>(uptime_.load() - dateOrigin_) / 1e9;
    return dateAtOrigin_.addingTimeInterval(elapsed);
}

void TestExecutor::setDate(Date date) {
    MutexLock lock(mutex_);
    dateAtOrigin_ = date;
    dateOrigin_ = uptime_.load();
}

}  // namespace corvaline
