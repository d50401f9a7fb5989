#include "Platform/Desktop/MainExecutorEventLoopDriver.h"

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <atomic>
#include <cstdint>
#include <limits>

namespace corvaline::desktop {

struct MainExecutorEventLoopDriver::State {
    // Guards `context` against the wake handler, which a posting thread may still be calling
    // after the driver went.
    Mutex mutex;
    QObject* context GUARDED_BY(mutex) = nullptr;
    QTimer* timer = nullptr;
    std::atomic<bool> drainQueued{false};

    void queueDrain(const std::shared_ptr<State>& self) {
        if (drainQueued.exchange(true)) return;
        MutexLock lock(mutex);
        if (context == nullptr) return;
        std::weak_ptr<State> weakSelf = self;
        QMetaObject::invokeMethod(
            context, [weakSelf] {
                if (auto state = weakSelf.lock()) state->drain();
            },
            Qt::QueuedConnection);
    }

    // On the main thread.
    void drain() {
        drainQueued.store(false);
        MainRunLoop& loop = MainRunLoop::shared();
        loop.drainReady();
        armTimer(loop.nextDeadline());
    }

    void armTimer(std::optional<uint64_t> deadline) {
        if (timer == nullptr) return;
        if (!deadline) {
            timer->stop();
            return;
        }
        const uint64_t now = Clock::systemUptimeNanoseconds();
        const uint64_t wait = *deadline > now ? *deadline - now : 0;
        // Whole milliseconds, rounded up so that the job is due when the timer fires.
        const uint64_t milliseconds = (wait + 999'999) / 1'000'000;
        const int interval = milliseconds > uint64_t(std::numeric_limits<int>::max())
                                 ? std::numeric_limits<int>::max()
                                 : static_cast<int>(milliseconds);
        timer->start(interval);
    }
};

std::unique_ptr<MainExecutorEventLoopDriver> MainExecutorEventLoopDriver::install() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto state = std::make_shared<State>();
    auto* context = new QObject();
    {
        MutexLock lock(state->mutex);
        state->context = context;
    }
    state->timer = new QTimer(context);
    state->timer->setSingleShot(true);
    std::weak_ptr<State> weakState = state;
    QObject::connect(state->timer, &QTimer::timeout, context, [weakState] {
        if (auto current = weakState.lock()) current->drain();
    });
    MainRunLoop::shared().setWakeHandler([weakState] {
        if (auto current = weakState.lock()) current->queueDrain(current);
    });
    // Work posted before the driver came.
    state->queueDrain(state);
    return std::unique_ptr<MainExecutorEventLoopDriver>(new MainExecutorEventLoopDriver(std::move(state)));
}

MainExecutorEventLoopDriver::MainExecutorEventLoopDriver(std::shared_ptr<State> state) : state_(std::move(state)) {}

MainExecutorEventLoopDriver::~MainExecutorEventLoopDriver() {
    CORVALINE_ASSERT_MAIN_THREAD();
    MainRunLoop::shared().setWakeHandler({});
    QObject* context = nullptr;
    {
        MutexLock lock(state_->mutex);
        context = std::exchange(state_->context, nullptr);
        state_->timer = nullptr;
    }
    delete context;
}

}  // namespace corvaline::desktop
