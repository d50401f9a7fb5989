#include "InputEvents/Implementation/EventPostAuthorizationState.h"

#include "Platform/Core/Generation.h"
#include "InputEvents/Implementation/ProcessImageIdentity.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/OffThreadRelease.h"
#include "Platform/Core/Concurrency/RepeatingTimer.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/EventServices/FileEventSource.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <utility>

namespace corvaline {

using Reason = EventPostAccessRevocationReason;

// MARK: Commit gate

// Shared commits (capture decisions, replays) against exclusive changes (revocations, new
// sessions, applied evaluations). Exclusive sections are preferred: once one waits, new
// shared commits wait too.
class EventPostAuthorizationCommitGate final {
public:
    void beginShared() {
        UniqueMutexLock guard(mutex_);
        guard.wait(condition_, [&]() REQUIRES(mutex_) { return !exclusiveIsActive_ && exclusiveWaiterCount_ == 0; });
        ++activeCommitCount_;
    }

    void endShared() {
        MutexLock guard(mutex_);
        if (--activeCommitCount_ == 0) condition_.notify_all();
    }

    void exclusive(const std::function<void()>& body) {
        {
            UniqueMutexLock guard(mutex_);
            ++exclusiveWaiterCount_;
            guard.wait(condition_, [&]() REQUIRES(mutex_) { return !exclusiveIsActive_ && activeCommitCount_ == 0; });
            --exclusiveWaiterCount_;
            exclusiveIsActive_ = true;
        }
        body();
        MutexLock guard(mutex_);
        exclusiveIsActive_ = false;
        condition_.notify_all();
    }

    bool hasWaitingExclusive() const {
        MutexLock guard(mutex_);
        return exclusiveWaiterCount_ > 0;
    }

private:
    mutable Mutex mutex_;
    std::condition_variable condition_;
    int activeCommitCount_ GUARDED_BY(mutex_) = 0;
    int exclusiveWaiterCount_ GUARDED_BY(mutex_) = 0;
    bool exclusiveIsActive_ GUARDED_BY(mutex_) = false;
};

namespace {

// A shared commit is a lease: it ends when its last holder lets go, or by `finish()`. Code that
// may need an exclusive step (a revocation on an image change) takes it only after the lease's
// scope, so that a thread never waits for a commit it holds itself.
std::shared_ptr<EventPostAuthorizationCommitLease> beginSharedCommit(
    const std::shared_ptr<EventPostAuthorizationCommitGate>& gate) {
    gate->beginShared();
    return std::make_shared<EventPostAuthorizationCommitLease>(gate);
}

std::vector<std::string> sortedUnique(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

EventPostAccessStatus deniedFor(Reason reason) { return EventPostAccessStatus::denied(reason); }

}  // namespace

EventPostAuthorizationCommitLease::EventPostAuthorizationCommitLease(
    std::shared_ptr<EventPostAuthorizationCommitGate> gate)
    : gate_(std::move(gate)) {}

EventPostAuthorizationCommitLease::~EventPostAuthorizationCommitLease() { finish(); }

void EventPostAuthorizationCommitLease::finish() {
    {
        MutexLock guard(lock_);
        if (isFinished_) return;
        isFinished_ = true;
    }
    gate_->endShared();
}

bool EventPostAuthorizationCommitLease::isFinished() const {
    MutexLock guard(lock_);
    return isFinished_;
}

bool EventPostAuthorizationCommitLease::whileUnfinished(const std::function<void()>& body) {
    MutexLock guard(lock_);
    if (isFinished_) return false;
    body();
    return true;
}

// MARK: Replay authorization

EventPostReplayAuthorization::EventPostReplayAuthorization(
    std::shared_ptr<EventPostAuthorizationState> owner, uint64_t captureSessionGeneration,
    std::shared_ptr<EventPostAuthorizationCommitLease> commitLease)
    : owner_(std::move(owner)),
      stateIdentifier_(owner_->stateIdentifier()),
      captureSessionGeneration_(captureSessionGeneration),
      commitLease_(std::move(commitLease)) {}

EventPostReplayAuthorization::~EventPostReplayAuthorization() { commitLease_->finish(); }

// MARK: State

struct EventPostAuthorizationState::PendingNotification {
    EventPostAccessChange change;
    ChangeHandler handler;
    uint64_t monitorGeneration;
};

bool EventPostAuthorizationState::isAuthorizedLocked() const {
    // A changed image always revokes the session, so `captureSessionRevoked_` alone would do;
    // the image term keeps that from resting on every writer of the two fields.
    return systemAccessAvailable_ == true && !captureSessionRevoked_ && !processImageWasChanged_;
}

EventPostAuthorizationState::EventPostAuthorizationState(AccessPreflight accessPreflight,
                                                         ProcessImageValidator processImageValidator,
                                                         std::vector<std::string> watchedPaths)
    : commitGate_(std::make_shared<EventPostAuthorizationCommitGate>()),
      monitorQueue_(std::make_shared<SerialQueue>(std::string(monitorQueueLabel))),
      accessPreflight_(std::move(accessPreflight)),
      processImageValidator_(std::move(processImageValidator)),
      watchedPaths_(sortedUnique(std::move(watchedPaths))),
      stateIdentifier_(makeUUIDString()) {}

EventPostAuthorizationState::ProductionWiring EventPostAuthorizationState::productionWiring() {
    auto identity = ProcessImageIdentity::current();
    if (!identity) return {[] { return false; }, {}};
    auto paths = identity->watchedPaths();
    return {[identity = *identity] { return identity.isUnchanged(); }, std::move(paths)};
}

EventPostAuthorizationState::EventPostAuthorizationState() : EventPostAuthorizationState(productionWiring()) {}

EventPostAuthorizationState::EventPostAuthorizationState(ProductionWiring wiring)
    : EventPostAuthorizationState([] { return eventservices::preflightPostEventAccess(); },
                                  std::move(wiring.validator), std::move(wiring.watchedPaths)) {}

EventPostAuthorizationState::~EventPostAuthorizationState() {
    stopMonitoring();
    // The last reference can go inside one of the queue's own blocks; a queue that runs on a
    // thread of its own cannot be torn down from that thread, so the main executor does it.
    releaseSerialQueue(std::move(monitorQueue_));
}

EventPostAccessStatus EventPostAuthorizationState::evaluate() {
    if (!processImageValidator_()) return deniedFor(Reason::processImageChanged);
    return accessPreflight_() ? EventPostAccessStatus::available()
                              : deniedFor(Reason::systemAccessDenied);
}

void EventPostAuthorizationState::exclusive(const std::function<void()>& body) {
    commitGate_->exclusive(body);
}

std::optional<EventPostAuthorizationState::PendingNotification>
EventPostAuthorizationState::applyDenialLocked(Reason reason, bool notify) {
    Reason effective = processImageWasChanged_ || reason == Reason::processImageChanged
                           ? Reason::processImageChanged
                           : reason;
    if (effective == Reason::processImageChanged) processImageWasChanged_ = true;
    if (!(captureSessionRevoked_ && currentRevocationReason_ == effective)) {
        captureSessionGeneration_ = nextGeneration(captureSessionGeneration_);
    }
    // A repeated denial for the same reason is reported once.
    bool due = notify && (systemAccessAvailable_ != false || currentRevocationReason_ != effective);
    systemAccessAvailable_ = false;
    captureSessionRevoked_ = true;
    currentRevocationReason_ = effective;
    if (!due || !changeHandler_) return std::nullopt;
    return PendingNotification{EventPostAccessChange::revoked(effective), changeHandler_,
                               monitorGeneration_};
}

std::pair<EventPostAccessStatus, std::optional<EventPostAuthorizationState::PendingNotification>>
EventPostAuthorizationState::applyRefreshEvaluation(const EventPostAccessStatus& status,
                                                    uint64_t requiredGeneration, bool notify) {
    std::pair<EventPostAccessStatus, std::optional<PendingNotification>> result{status, std::nullopt};
    exclusive([&] {
        MutexLock guard(lock_);
        if (captureSessionGeneration_ == requiredGeneration) {
            if (processImageWasChanged_) {
                result = {deniedFor(Reason::processImageChanged),
                          applyDenialLocked(Reason::processImageChanged, notify)};
            } else if (status.is<EventPostAccessStatus::Available>()) {
                bool wasAvailable = systemAccessAvailable_ == true;
                systemAccessAvailable_ = true;
                // Restoration never reopens a revoked session; only a new session does.
                if (notify && !wasAvailable && changeHandler_) {
                    result.second = PendingNotification{EventPostAccessChange::restorationAvailable(),
                                                        changeHandler_, monitorGeneration_};
                }
            } else {
                result.second = applyDenialLocked(status.as<EventPostAccessStatus::Denied>()->reason, notify);
            }
            return;
        }
        // The session moved on while the evaluation ran: only an image change still applies,
        // and a stale evaluation never reports access.
        if (status == deniedFor(Reason::processImageChanged)) {
            result.second = applyDenialLocked(Reason::processImageChanged, notify);
        }
        result.first = deniedFor(processImageWasChanged_ ? Reason::processImageChanged
                                                         : Reason::systemAccessDenied);
    });
    return result;
}

void EventPostAuthorizationState::dispatch(std::optional<PendingNotification> notification) {
    if (!notification) return;
    monitorQueue_->async([weak = weak_from_this(), notification = std::move(*notification)] {
        auto self = weak.lock();
        if (!self || !self->isMonitoringGeneration(notification.monitorGeneration)) return;
        notification.handler(notification.change);
    });
}

bool EventPostAuthorizationState::isMonitoringGeneration(uint64_t monitorGeneration) const {
    MutexLock guard(lock_);
    return isMonitoring_ && monitorGeneration_ == monitorGeneration;
}

void EventPostAuthorizationState::applyProcessImageChangeAndNotify() {
    std::optional<PendingNotification> notification;
    exclusive([&] {
        MutexLock guard(lock_);
        notification = applyDenialLocked(Reason::processImageChanged, true);
    });
    dispatch(std::move(notification));
}

EventPostAccessStatus EventPostAuthorizationState::beginCaptureSession() {
    uint64_t session = 0;
    exclusive([&] {
        MutexLock guard(lock_);
        captureSessionGeneration_ = nextGeneration(captureSessionGeneration_);
        captureSessionRevoked_ = true;
        session = captureSessionGeneration_;
    });

    MutexLock evaluation(evaluationLock_);
    EventPostAccessStatus evaluated = evaluate();
    EventPostAccessStatus result = evaluated;
    exclusive([&] {
        MutexLock guard(lock_);
        if (captureSessionGeneration_ != session) {
            if (processImageWasChanged_) {
                result = deniedFor(Reason::processImageChanged);
            } else if (isAuthorizedLocked()) {
                result = EventPostAccessStatus::available();
            } else {
                result = deniedFor(currentRevocationReason_.value_or(Reason::systemAccessDenied));
            }
        } else if (processImageWasChanged_) {
            applyDenialLocked(Reason::processImageChanged, false);
            result = deniedFor(Reason::processImageChanged);
        } else if (evaluated.is<EventPostAccessStatus::Available>()) {
            systemAccessAvailable_ = true;
            captureSessionRevoked_ = false;
            currentRevocationReason_.reset();
        } else {
            applyDenialLocked(evaluated.as<EventPostAccessStatus::Denied>()->reason, false);
        }
    });
    return result;
}

void EventPostAuthorizationState::revokeCaptureSession() {
    exclusive([&] {
        MutexLock guard(lock_);
        captureSessionGeneration_ = nextGeneration(captureSessionGeneration_);
        captureSessionRevoked_ = true;
    });
}

void EventPostAuthorizationState::runAuthorizedCaptureDecision(const std::function<void()>& decide) {
    if (!processImageValidator_()) {
        applyProcessImageChangeAndNotify();
        return;
    }
    bool imageChanged = false;
    {
        const auto lease = beginSharedCommit(commitGate_);
        imageChanged = !processImageValidator_();
        const bool authorized = !imageChanged && [&] {
            MutexLock guard(lock_);
            return isAuthorizedLocked();
        }();
        if (authorized) decide();
    }
    if (imageChanged) applyProcessImageChangeAndNotify();
}

bool EventPostAuthorizationState::isCaptureAuthorized() {
    if (!processImageValidator_()) {
        applyProcessImageChangeAndNotify();
        return false;
    }
    MutexLock guard(lock_);
    return isAuthorizedLocked();
}

EventPostAccessStatus EventPostAuthorizationState::refreshStatus() {
    uint64_t required = 0;
    {
        MutexLock guard(lock_);
        required = captureSessionGeneration_;
    }
    MutexLock evaluation(evaluationLock_);
    auto [status, notification] = applyRefreshEvaluation(evaluate(), required, true);
    dispatch(std::move(notification));
    return status;
}

std::optional<EventPostAuthorizationState::ReplayGeneration>
EventPostAuthorizationState::authorizeReplayGeneration() {
    uint64_t noted = 0;
    {
        MutexLock guard(lock_);
        if (!isAuthorizedLocked()) return std::nullopt;
        noted = captureSessionGeneration_;
    }

    MutexLock evaluation(evaluationLock_);
    EventPostAccessStatus evaluated = evaluate();
    if (const auto* denied = evaluated.as<EventPostAccessStatus::Denied>()) {
        std::optional<PendingNotification> notification;
        exclusive([&] {
            MutexLock guard(lock_);
            // A change of the process image applies even to a newer session.
            if (denied->reason == Reason::systemAccessDenied && captureSessionGeneration_ != noted) return;
            notification = applyDenialLocked(denied->reason, true);
        });
        dispatch(std::move(notification));
        return std::nullopt;
    }

    bool imageChanged = false;
    {
        auto lease = beginSharedCommit(commitGate_);
        imageChanged = !processImageValidator_();
        const bool granted = !imageChanged && [&] {
            MutexLock guard(lock_);
            if (captureSessionGeneration_ != noted || processImageWasChanged_) return false;
            systemAccessAvailable_ = true;
            return isAuthorizedLocked();
        }();
        if (granted) return ReplayGeneration{.captureSessionGeneration = noted, .commitLease = std::move(lease)};
    }
    if (imageChanged) applyProcessImageChangeAndNotify();
    return std::nullopt;
}

bool EventPostAuthorizationState::withReplayCommit(const EventPostReplayAuthorization& authorization,
                                                   const std::function<void()>& body) {
    bool ran = false;
    authorization.commitLease()->whileUnfinished([&] {
        MutexLock guard(lock_);
        const bool current = authorization.stateIdentifier() == stateIdentifier_ &&
                             authorization.captureSessionGeneration() == captureSessionGeneration_ &&
                             isAuthorizedLocked();
        if (!current) return;
        body();
        ran = true;
    });
    return ran;
}

// MARK: Monitoring

void EventPostAuthorizationState::startMonitoring(ChangeHandler onChange) {
    uint64_t generation = 0;
    {
        MutexLock guard(lock_);
        if (isMonitoring_) {
            changeHandler_ = std::move(onChange);
            return;
        }
        monitorGeneration_ = nextGeneration(monitorGeneration_);
        generation = monitorGeneration_;
        isMonitoring_ = true;
        changeHandler_ = std::move(onChange);
    }

    std::vector<std::unique_ptr<eventservices::FileEventSource>> sources;
    for (const auto& path : watchedPaths_) {
        if (auto source = makeFileSystemSource(path, generation)) sources.push_back(std::move(source));
    }
    for (auto& source : sources) source->resume();
    auto timer = RepeatingTimer::start(monitorQueue_, refreshInterval, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (self && self->isMonitoringGeneration(generation)) self->refreshStatus();
    });

    std::shared_ptr<RepeatingTimer> replaced;
    {
        MutexLock guard(lock_);
        if (isMonitoring_ && monitorGeneration_ == generation) {
            replaced = std::exchange(monitorTimer_, timer);
            fileSystemSources_ = std::move(sources);
        } else {
            replaced = timer;
        }
    }
    if (replaced) replaced->cancel();
    sources.clear();  // cancels the watches of a monitoring period that already ended
}

std::unique_ptr<eventservices::FileEventSource> EventPostAuthorizationState::makeFileSystemSource(
    const std::string& path, uint64_t monitorGeneration) {
    using eventservices::FileEvent;
    constexpr uint32_t events = FileEvent::write | FileEvent::delete_ | FileEvent::rename |
                                FileEvent::attrib | FileEvent::extend | FileEvent::link |
                                FileEvent::revoke;
    std::weak_ptr<SerialQueue> queue = monitorQueue_;
    return eventservices::FileEventSource::open(
        path, events,
        [weak = weak_from_this(), monitorGeneration](uint32_t) {
            auto self = weak.lock();
            if (!self || !self->isMonitoringGeneration(monitorGeneration)) return;
            if (!self->processImageValidator_()) {
                self->applyProcessImageChangeAndNotify();
                return;
            }
            self->refreshStatus();
        },
        [queue](std::function<void()> work) {
            if (auto target = queue.lock()) target->async(std::move(work));
        });
}

void EventPostAuthorizationState::stopMonitoring() {
    revokeCaptureSession();
    std::shared_ptr<RepeatingTimer> timer;
    std::vector<std::unique_ptr<eventservices::FileEventSource>> sources;
    {
        MutexLock guard(lock_);
        if (!isMonitoring_) return;
        isMonitoring_ = false;
        monitorGeneration_ = nextGeneration(monitorGeneration_);
        changeHandler_ = nullptr;
        timer = std::exchange(monitorTimer_, nullptr);
        sources = std::exchange(fileSystemSources_, {});
    }
    if (timer) timer->cancel();
    sources.clear();
}

// MARK: Test access

uint64_t EventPostAuthorizationState::captureSessionGenerationForTesting() const {
    MutexLock guard(lock_);
    return captureSessionGeneration_;
}

std::size_t EventPostAuthorizationState::watchedSourceCountForTesting() const {
    MutexLock guard(lock_);
    return fileSystemSources_.size();
}

bool EventPostAuthorizationState::hasWaitingExclusiveChangeForTesting() const {
    return commitGate_->hasWaitingExclusive();
}

void EventPostAuthorizationState::setCaptureSessionGenerationForTesting(uint64_t generation) {
    MutexLock guard(lock_);
    captureSessionGeneration_ = generation;
}

}  // namespace corvaline
