#pragma once

// Whether input may be captured and posted right now, for the whole input subsystem.
//
// The event tap consumes physical events and posts them again later, and accepted suggestions
// are typed by posting synthetic events; both rest on the process's permission to post events
// and on the running application still being the executable that received it. This state asks
// the system once a second, watches the executable and its signature resources on disk, and
// hands out three permissions bound to one capture-session generation: the capture session
// itself, the capture decision for each tapped event, and the replay authorization held while
// consumed events are posted back.
//
// A commit gate keeps every revocation, new session or status change out while a capture
// decision or a replay is in flight, and lets no new commit starve a waiting change. Access
// changes go to one change handler, asynchronously on the state's own serial queue.
//
// Lock order: `evaluationLock`, then the gate's condition (held only to change its counters),
// then `lock`. For a replay: the caller's emission lock, then the authorization's lease lock,
// then `lock`. A thread that holds a replay authorization must finish it before it begins,
// revokes or refreshes anything here: each of those waits for every commit in flight.

#include "InputEvents/Models/EventPostAccess.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class RepeatingTimer;
class SerialQueue;
class EventPostAuthorizationCommitGate;

namespace eventservices {
class FileEventSource;
}

// One shared commit of the gate. Finishing is idempotent; a lease dropped unfinished is
// finished then, so that no exclusive change waits forever for it.
class EventPostAuthorizationCommitLease final {
public:
    explicit EventPostAuthorizationCommitLease(std::shared_ptr<EventPostAuthorizationCommitGate> gate);
    ~EventPostAuthorizationCommitLease();
    EventPostAuthorizationCommitLease(const EventPostAuthorizationCommitLease&) = delete;
    EventPostAuthorizationCommitLease& operator=(const EventPostAuthorizationCommitLease&) = delete;

    void finish();
    bool isFinished() const;

    // Runs `body` with the lease's lock held, so the lease cannot finish meanwhile; answers
    // false without running it when the lease is already finished.
    bool whileUnfinished(const std::function<void()>& body);

private:
    mutable Mutex lock_;
    std::shared_ptr<EventPostAuthorizationCommitGate> gate_;
    bool isFinished_ GUARDED_BY(lock_) = false;
};

class EventPostAuthorizationState;

// Permission to post consumed events back, for one replay call. Immutable; the last holder
// to let go finishes its lease.
class EventPostReplayAuthorization final {
public:
    EventPostReplayAuthorization(std::shared_ptr<EventPostAuthorizationState> owner,
                                 uint64_t captureSessionGeneration,
                                 std::shared_ptr<EventPostAuthorizationCommitLease> commitLease);
    ~EventPostReplayAuthorization();
    EventPostReplayAuthorization(const EventPostReplayAuthorization&) = delete;
    EventPostReplayAuthorization& operator=(const EventPostReplayAuthorization&) = delete;

    const std::shared_ptr<EventPostAuthorizationState>& owner() const { return owner_; }
    const std::string& stateIdentifier() const { return stateIdentifier_; }
    uint64_t captureSessionGeneration() const { return captureSessionGeneration_; }
    const std::shared_ptr<EventPostAuthorizationCommitLease>& commitLease() const { return commitLease_; }

private:
    std::shared_ptr<EventPostAuthorizationState> owner_;
    std::string stateIdentifier_;
    uint64_t captureSessionGeneration_;
    std::shared_ptr<EventPostAuthorizationCommitLease> commitLease_;
};

class EventPostAuthorizationState final
    : public std::enable_shared_from_this<EventPostAuthorizationState> {
public:
    // Both may be called from any thread.
    using AccessPreflight = std::function<bool()>;
    using ProcessImageValidator = std::function<bool()>;
    using ChangeHandler = std::function<void(const EventPostAccessChange&)>;

    static constexpr std::chrono::nanoseconds refreshInterval = std::chrono::seconds(1);
    static constexpr std::string_view monitorQueueLabel = "com.corvaline.event-post-access";

    // The queue is made here: a state made while a test executor is installed runs its timer,
    // file events and notifications on that executor's virtual time.
    EventPostAuthorizationState(AccessPreflight accessPreflight,
                                ProcessImageValidator processImageValidator,
                                std::vector<std::string> watchedPaths);
    // The production wiring: the system's post-event access check, and the image of the main
    // bundle as it is now (an image that cannot be identified never validates).
    EventPostAuthorizationState();
    ~EventPostAuthorizationState();
    EventPostAuthorizationState(const EventPostAuthorizationState&) = delete;
    EventPostAuthorizationState& operator=(const EventPostAuthorizationState&) = delete;

    // The handler runs on the state's queue, never under one of its locks. A second start
    // replaces the handler and keeps the timer and watches.
    void startMonitoring(ChangeHandler onChange);
    // Revokes the capture session too, even when not monitoring.
    void stopMonitoring();

    // A new capture session: `available`, or why capture may not start. Reports no change.
    EventPostAccessStatus beginCaptureSession();
    // Runs `decide` and answers its result only while capture is authorized, holding a shared
    // commit meanwhile; answers nothing otherwise. Never asks the system for access.
    template <class Decide>
    std::optional<std::invoke_result_t<Decide&>> authorizedCaptureDecision(Decide&& decide) {
        std::optional<std::invoke_result_t<Decide&>> result;
        runAuthorizedCaptureDecision([&] { result.emplace(decide()); });
        return result;
    }
    // The lighter check made before tracking keyboard gestures.
    bool isCaptureAuthorized();
    void revokeCaptureSession();
    // A fresh evaluation, which may report a change.
    EventPostAccessStatus refreshStatus();

    struct ReplayGeneration {
        uint64_t captureSessionGeneration;
        std::shared_ptr<EventPostAuthorizationCommitLease> commitLease;
    };
    std::optional<ReplayGeneration> authorizeReplayGeneration();
    // Runs `body` (the posting of replayed events) only while `authorization` is current,
    // holding its lease lock and this state's lock; answers false without running it otherwise.
    bool withReplayCommit(const EventPostReplayAuthorization& authorization,
                          const std::function<void()>& body);

    const std::string& stateIdentifier() const { return stateIdentifier_; }
    // Duplicates removed, sorted.
    const std::vector<std::string>& watchedPaths() const { return watchedPaths_; }

    // For tests.
    uint64_t captureSessionGenerationForTesting() const;
    std::size_t watchedSourceCountForTesting() const;
    void setCaptureSessionGenerationForTesting(uint64_t generation);
    // Whether an exclusive change (a revocation, a new session, an applied evaluation) is
    // waiting for commits in flight.
    bool hasWaitingExclusiveChangeForTesting() const;

private:
    struct PendingNotification;
    struct ProductionWiring {
        ProcessImageValidator validator;
        std::vector<std::string> watchedPaths;
    };
    static ProductionWiring productionWiring();
    explicit EventPostAuthorizationState(ProductionWiring wiring);

    // Whether capture and replay are authorized now; called with `lock_` held.
    bool isAuthorizedLocked() const REQUIRES(lock_);

    EventPostAccessStatus evaluate();
    void exclusive(const std::function<void()>& body);
    std::optional<PendingNotification> applyDenialLocked(EventPostAccessRevocationReason reason, bool notify) REQUIRES(lock_);
    std::pair<EventPostAccessStatus, std::optional<PendingNotification>> applyRefreshEvaluation(
        const EventPostAccessStatus& status, uint64_t requiredGeneration, bool notify);
    void dispatch(std::optional<PendingNotification> notification);
    void applyProcessImageChangeAndNotify();
    void runAuthorizedCaptureDecision(const std::function<void()>& decide);
    std::unique_ptr<eventservices::FileEventSource> makeFileSystemSource(const std::string& path,
                                                                         uint64_t monitorGeneration);
    bool isMonitoringGeneration(uint64_t monitorGeneration) const;

    mutable Mutex lock_;
    std::shared_ptr<EventPostAuthorizationCommitGate> commitGate_;
    Mutex evaluationLock_;
    std::shared_ptr<SerialQueue> monitorQueue_;
    AccessPreflight accessPreflight_;
    ProcessImageValidator processImageValidator_;
    std::vector<std::string> watchedPaths_;
    std::string stateIdentifier_;

    // Guarded by `lock_`.
    std::optional<bool> systemAccessAvailable_ GUARDED_BY(lock_);
    bool captureSessionRevoked_ GUARDED_BY(lock_) = true;
    uint64_t captureSessionGeneration_ GUARDED_BY(lock_) = 0;
    bool processImageWasChanged_ GUARDED_BY(lock_) = false;
    std::optional<EventPostAccessRevocationReason> currentRevocationReason_ GUARDED_BY(lock_);
    ChangeHandler changeHandler_ GUARDED_BY(lock_);
    std::shared_ptr<RepeatingTimer> monitorTimer_ GUARDED_BY(lock_);
    std::vector<std::unique_ptr<eventservices::FileEventSource>> fileSystemSources_ GUARDED_BY(lock_);
    bool isMonitoring_ GUARDED_BY(lock_) = false;
    uint64_t monitorGeneration_ GUARDED_BY(lock_) = 0;
};

}  // namespace corvaline
