#pragma once

// A watch on one file or directory: the handler hears of writes, deletion, renames, attribute
// and link-count changes and the file system going away, delivered through the target the
// source was made with (a serial queue, in practice). Paths are watched for event notification
// only; nothing is opened for reading or writing.
//
// The watches of a process share one kernel notification descriptor. Its events are read by a
// reader thread of the event services, started with the first source; tests may instead ask
// for manual delivery and hand pending events over themselves, which makes delivery
// deterministic (the kernel has queued the events of a file operation by the time it returns).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvaline::eventservices {

struct FileEvent {
    static constexpr uint32_t write = 1u << 0;
    static constexpr uint32_t delete_ = 1u << 1;
    static constexpr uint32_t rename = 1u << 2;
    static constexpr uint32_t attrib = 1u << 3;
    static constexpr uint32_t extend = 1u << 4;
    static constexpr uint32_t link = 1u << 5;
    static constexpr uint32_t revoke = 1u << 6;
    static constexpr uint32_t all = write | delete_ | rename | attrib | extend | link | revoke;
};

class FileEventSource final {
public:
    using Handler = std::function<void(uint32_t events)>;
    // Runs the handler's invocation where the source's owner wants it (for example, on a queue).
    using Target = std::function<void(std::function<void()>)>;

    // Absent when the path cannot be watched (it does not exist, or the kernel refuses).
    // The source is created suspended: nothing is delivered before `resume()`.
    static std::unique_ptr<FileEventSource> open(const std::string& path, uint32_t events,
                                                 Handler handler, Target target);
    ~FileEventSource();

    FileEventSource(const FileEventSource&) = delete;
    FileEventSource& operator=(const FileEventSource&) = delete;

    void resume();
    // Stops delivery and releases the watch; events already handed to the target still run
    // unless the handler itself checks. Idempotent; the destructor cancels too.
    void cancel();

    const std::string& path() const { return path_; }

    // Tests: no reader thread; pending events are delivered by `deliverPendingEvents()`, which
    // answers how many deliveries it handed to targets.
    static void setManualDeliveryForTesting(bool manual);
    static std::size_t deliverPendingEvents();

    struct Registration;

private:
    FileEventSource(std::string path, std::shared_ptr<Registration> registration);

    std::string path_;
    std::shared_ptr<Registration> registration_;
};

}  // namespace corvaline::eventservices
