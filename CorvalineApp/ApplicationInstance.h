#pragma once

// One running application per state. Two copies over the same settings would each rewrite the
// whole settings file from their own memory, download into the same partial model file and both
// capture the keyboard; so the first start takes a lock beside the settings, and a second start
// asks the running one to show itself and ends.
//
//     auto instance = ApplicationInstance::claimOrAskToShow(ApplicationInstance::Locations::standard(), {},
//                                                           [](std::string_view line) { /* to standard error */ });
//     if (!instance) return 0;                     // another one runs: it was asked to show itself
//     // ... on the event loop, whenever instance->listeningDescriptor() is readable:
//     if (instance->answerShowRequests() > 0) showTheApplication();
//
// The lock is an exclusive flock() on "instance.lock" in the settings directory: the system drops
// it when the process ends however it ends, so a crash leaves nothing to clean up. A settings
// directory where the lock file cannot be made (read-only, a full disk) takes the lock in the
// runtime directory instead, named after the settings directory as the socket is. The running
// instance listens on a local socket (in $XDG_RUNTIME_DIR, else beside the lock) named after the
// settings directory, so that copies over different states (a test run's, a second account's) do
// not meet. A connection is the request: the instance answers "shown" and shows itself, once its
// event loop runs; a copy that is still starting keeps the request queued until then. Only a
// process of the same user is answered. Main thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline {

class ApplicationInstance final {
public:
    struct Locations {
        std::filesystem::path lockFile;
        // Where the lock is taken when `lockFile` cannot be opened; absent without a runtime
        // directory.
        std::optional<std::filesystem::path> runtimeLockFile;
        // Absent: the running instance cannot be reached; a second start only ends.
        std::optional<std::filesystem::path> socket;

        // "instance.lock" in `settingsDirectory`, and "corvaline-" + the settings directory's
        // 64-bit hash in hexadecimal + ".lock" in `runtimeDirectory` when there is one; the
        // socket "corvaline-" + that hash + ".socket" in `runtimeDirectory` when there is one and
        // the path fits a socket address, else in the settings directory when it fits.
        static Locations in(const std::filesystem::path& settingsDirectory,
                            const std::optional<std::filesystem::path>& runtimeDirectory);
        // Over the user defaults' directory and $XDG_RUNTIME_DIR (when absolute).
        static Locations standard();
    };

    // A second start's request that the running instance show itself.
    class ShowRequest final {
    public:
        enum class Answer {
            // The instance shows itself.
            shown,
            // Nothing yet: the instance is still starting (it answers once its event loop runs),
            // or it is stuck.
            none,
            // The connection ended unanswered: the instance is ending.
            gone,
        };

        explicit ShowRequest(int descriptor) : descriptor_(descriptor) {}
        ShowRequest(ShowRequest&& other) noexcept;
        ShowRequest& operator=(ShowRequest&& other) noexcept;
        ShowRequest(const ShowRequest&) = delete;
        ShowRequest& operator=(const ShowRequest&) = delete;
        ~ShowRequest();

        // Waits at most `wait` for the running instance's answer.
        Answer awaitAnswer(std::chrono::milliseconds wait);
        bool answered(std::chrono::milliseconds wait) { return awaitAnswer(wait) == Answer::shown; }

    private:
        int descriptor_;
    };

    struct Claim {
        // This process is the instance; absent when another one runs.
        std::unique_ptr<ApplicationInstance> instance;
        // When another runs and could be reached: the request sent to it.
        std::optional<ShowRequest> request;
    };

    // Takes the lock, or asks the instance holding it to show itself. With `waitForRelease`, a
    // lock held by another copy is waited for that long (a copy that is ending lets it go) before
    // asking. A lock that can be taken nowhere (neither directory can be written) leaves this
    // process running unguarded, as the only thing it could do.
    static Claim claim(const Locations& locations, std::chrono::milliseconds waitForRelease = {});

    struct Waits {
        // For the answer of an instance that runs.
        std::chrono::milliseconds answer{2'000};
        // Then, said at once, for one that was reached but has not answered: it is still starting.
        std::chrono::milliseconds starting{30'000};
        // For one that holds the lock but cannot be reached or has ended the request (it is ending,
        // or has taken the lock and not yet begun to listen): its lock, or its listening.
        std::chrono::milliseconds release{10'000};
    };
    // A start's whole claim: this process's instance, or null when another runs and was asked to
    // show itself, or holds the lock and never answers. Each line of what happened, for standard
    // error, goes to `say`.
    static std::unique_ptr<ApplicationInstance> claimOrAskToShow(const Locations& locations, const Waits& waits,
                                                                 FunctionRef<void(std::string_view line)> say);

    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;
    // Stops listening, removes the socket and releases the lock.
    ~ApplicationInstance();

    // Whether this process holds the lock.
    bool isGuarded() const { return lockDescriptor_ >= 0; }
    // The listening socket, to watch for requests; -1 without one.
    int listeningDescriptor() const { return listeningDescriptor_; }
    // Answers every request waiting now without blocking; answers how many there were.
    std::size_t answerShowRequests();

private:
    ApplicationInstance(int lockDescriptor, int listeningDescriptor, std::optional<std::filesystem::path> socket);

    int lockDescriptor_;
    int listeningDescriptor_;
    std::optional<std::filesystem::path> socket_;
};

}  // namespace corvaline
