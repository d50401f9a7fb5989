#include "Platform/EventServices/FileEventSource.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/NoDestructor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace corvaline::eventservices {

struct FileEventSource::Registration {
    int watchDescriptor = -1;
    uint32_t events = 0;
    Handler handler;
    Target target;
    std::atomic<bool> resumed{false};
    std::atomic<bool> cancelled{false};
};

namespace {

using Registration = FileEventSource::Registration;

constexpr uint32_t kernelMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_UNMOUNT;

uint32_t fileEventsOf(uint32_t kernelEvents) {
    uint32_t events = 0;
    if (kernelEvents & IN_MODIFY) events |= FileEvent::write | FileEvent::extend;
    if (kernelEvents & IN_CLOSE_WRITE) events |= FileEvent::write;
    // A change of the link count shows as an attribute change.
    if (kernelEvents & IN_ATTRIB) events |= FileEvent::attrib | FileEvent::link;
    if (kernelEvents & IN_DELETE_SELF) events |= FileEvent::delete_;
    if (kernelEvents & IN_MOVE_SELF) events |= FileEvent::rename;
    if (kernelEvents & IN_UNMOUNT) events |= FileEvent::revoke;
    // An entry of a watched directory came, went or moved: the directory was written.
    if (kernelEvents & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) events |= FileEvent::write;
    return events;
}

struct Delivery {
    std::shared_ptr<Registration> registration;
    uint32_t events;
};

// The process's one notification descriptor and the sources on it. Never freed: the reader
// thread uses it until the process ends.
class Watcher {
public:
    static Watcher& shared() {
        static NoDestructor<Watcher> watcher;
        return *watcher;
    }

    std::shared_ptr<Registration> add(const std::string& path, uint32_t events,
                                      FileEventSource::Handler handler,
                                      FileEventSource::Target target) {
        MutexLock guard(lock_);
        if (!openLocked()) return nullptr;
        int descriptor = inotify_add_watch(notifyDescriptor_, path.c_str(), kernelMask);
        if (descriptor < 0) return nullptr;
        auto registration = std::make_shared<Registration>();
        registration->watchDescriptor = descriptor;
        registration->events = events;
        registration->handler = std::move(handler);
        registration->target = std::move(target);
        byWatch_[descriptor].push_back(registration);
        if (!manual_ && !readerRunning_) startReaderLocked();
        return registration;
    }

    void remove(const std::shared_ptr<Registration>& registration) {
        MutexLock guard(lock_);
        auto found = byWatch_.find(registration->watchDescriptor);
        if (found == byWatch_.end()) return;
        auto& list = found->second;
        std::erase(list, registration);
        // Two sources on one file share the kernel's watch; it goes with the last of them.
        if (list.empty()) {
            inotify_rm_watch(notifyDescriptor_, registration->watchDescriptor);
            byWatch_.erase(found);
        }
    }

    void setManual(bool manual) {
        MutexLock guard(lock_);
        manual_ = manual;
        if (manual_ && readerRunning_) {
            uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeDescriptor_, &one, sizeof one);
        } else if (!manual_ && !readerRunning_ && !byWatch_.empty()) {
            startReaderLocked();
        }
    }

    std::size_t deliverPending() {
        std::vector<Delivery> deliveries;
        {
            MutexLock guard(lock_);
            if (notifyDescriptor_ < 0) return 0;
            deliveries = readLocked();
        }
        return hand(deliveries);
    }

private:
    bool openLocked() {
        if (notifyDescriptor_ >= 0) return true;
        notifyDescriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notifyDescriptor_ < 0) return false;
        wakeDescriptor_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeDescriptor_ < 0) {
            close(notifyDescriptor_);
            notifyDescriptor_ = -1;
            return false;
        }
        return true;
    }

    void startReaderLocked() REQUIRES(lock_) {
        readerRunning_ = true;
        std::thread([this] { readLoop(); }).detach();
    }

    void readLoop() {
        for (;;) {
            pollfd descriptors[2] = {{notifyDescriptor_, POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
            int ready = poll(descriptors, 2, -1);
            if (ready < 0 && errno != EINTR) break;
            std::vector<Delivery> deliveries;
            {
                MutexLock guard(lock_);
                if (descriptors[1].revents & POLLIN) {
                    uint64_t count = 0;
                    [[maybe_unused]] auto read = ::read(wakeDescriptor_, &count, sizeof count);
                }
                if (manual_) {
                    readerRunning_ = false;
                    return;
                }
                if (descriptors[0].revents & POLLIN) deliveries = readLocked();
            }
            hand(deliveries);
        }
        MutexLock guard(lock_);
        readerRunning_ = false;
    }

    // Reads every queued kernel event and merges them per source.
    std::vector<Delivery> readLocked() REQUIRES(lock_) {
        std::map<Registration*, Delivery> merged;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            ssize_t length = ::read(notifyDescriptor_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                uint32_t events = fileEventsOf(event->mask);
                auto found = byWatch_.find(event->wd);
                if (events == 0 || found == byWatch_.end()) continue;
                for (const auto& registration : found->second) {
                    uint32_t wanted = events & registration->events;
                    if (wanted == 0 || !registration->resumed || registration->cancelled) continue;
                    auto [entry, inserted] = merged.try_emplace(registration.get(), Delivery{registration, 0});
                    entry->second.events |= wanted;
                }
            }
        }
        std::vector<Delivery> deliveries;
        for (auto& [key, delivery] : merged) deliveries.push_back(std::move(delivery));
        return deliveries;
    }

    static std::size_t hand(const std::vector<Delivery>& deliveries) {
        for (const auto& [registration, events] : deliveries) {
            registration->target([registration = registration, events = events] {
                if (!registration->cancelled) registration->handler(events);
            });
        }
        return deliveries.size();
    }

    Mutex lock_;
    int notifyDescriptor_ = -1;
    int wakeDescriptor_ = -1;
    std::map<int, std::vector<std::shared_ptr<Registration>>> byWatch_ GUARDED_BY(lock_);
    bool manual_ GUARDED_BY(lock_) = false;
    bool readerRunning_ GUARDED_BY(lock_) = false;
};

}  // namespace

std::unique_ptr<FileEventSource> FileEventSource::open(const std::string& path, uint32_t events,
                                                       Handler handler, Target target) {
    auto registration = Watcher::shared().add(path, events, std::move(handler), std::move(target));
    if (!registration) return nullptr;
    return std::unique_ptr<FileEventSource>(new FileEventSource(path, std::move(registration)));
}

FileEventSource::FileEventSource(std::string path, std::shared_ptr<Registration> registration)
    : path_(std::move(path)), registration_(std::move(registration)) {}

FileEventSource::~FileEventSource() { cancel(); }

void FileEventSource::resume() { registration_->resumed = true; }

void FileEventSource::cancel() {
    if (registration_->cancelled.exchange(true)) return;
    Watcher::shared().remove(registration_);
}

void FileEventSource::setManualDeliveryForTesting(bool manual) { Watcher::shared().setManual(manual); }

std::size_t FileEventSource::deliverPendingEvents() { return Watcher::shared().deliverPending(); }

}  // namespace corvaline::eventservices
