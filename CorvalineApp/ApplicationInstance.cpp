#include "CorvalineApp/ApplicationInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "Platform/Core/Identifiers.h"
#include "Platform/Preferences/UserDefaults.h"

namespace corvaline {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view answer = "shown\n";

bool fitsSocketAddress(const fs::path& path) { return path.string().size() < sizeof(sockaddr_un::sun_path); }

sockaddr_un socketAddress(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

// The peer runs as this user: nothing is said to, or taken from, another user's process.
bool peerIsThisUser(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

// The settings directory exists and is the user's alone when it is made here.
void ensureDirectory(const fs::path& directory) {
    std::error_code ignored;
    if (fs::is_directory(directory, ignored)) return;
    fs::create_directories(directory.parent_path(), ignored);
    ::mkdir(directory.c_str(), 0700);
}

// The lock file, opened without waiting on anything that is not a file; -1 when it cannot be.
// One already there is opened for reading where it cannot be written (a read-only disk): a
// flock() needs no more, and every copy over the state then meets at the same file.
int openLockFile(const fs::path& path) {
    ensureDirectory(path.parent_path());
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0600);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT)) {
        descriptor = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (descriptor < 0) return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Takes the lock, waiting up to `wait` while another holds it; false when it was not taken.
bool takeLock(int descriptor, std::chrono::milliseconds wait) {
    constexpr std::chrono::milliseconds step{10};
    for (std::chrono::milliseconds waited{0};; waited += step) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited >= wait) return false;
        ::poll(nullptr, 0, static_cast<int>(step.count()));
    }
}

// Listening at `path`; -1 when no socket could be made there. The lock is held, so a socket
// left at the path is a dead instance's.
int listenAt(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) return -1;  // not ours to remove
        ::unlink(path.c_str());
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const sockaddr_un address = socketAddress(path);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(descriptor, 8) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// A connection to the instance at `path`; -1 when none answers there.
int connectTo(const fs::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const sockaddr_un address = socketAddress(path);
    // A local connection is made at once or not at all (a full backlog: the instance is stuck).
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !peerIsThisUser(descriptor)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

ApplicationInstance::Locations ApplicationInstance::Locations::in(const fs::path& settingsDirectory,
                                                                  const std::optional<fs::path>& runtimeDirectory) {
    std::error_code ignored;
    // One name for the state however its directory is written (a trailing slash, a link).
    const fs::path state = fs::weakly_canonical(settingsDirectory, ignored);
    const std::string stem = "corvaline-" + lowerHex64(fnv1a64((state.empty() ? settingsDirectory : state).string()));
    const std::string name = stem + ".socket";
    Locations locations{.lockFile = settingsDirectory / "instance.lock",
                        .runtimeLockFile = std::nullopt,
                        .socket = std::nullopt};
    if (runtimeDirectory) locations.runtimeLockFile = *runtimeDirectory / (stem + ".lock");
    for (const std::optional<fs::path>& directory : {runtimeDirectory, std::optional<fs::path>(settingsDirectory)}) {
        if (directory && fitsSocketAddress(*directory / name)) {
            locations.socket = *directory / name;
            break;
        }
    }
    return locations;
}

ApplicationInstance::Locations ApplicationInstance::Locations::standard() {
    std::optional<fs::path> runtime;
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr && fs::path(value).is_absolute()) {
        runtime = fs::path(value);
    }
    return in(UserDefaults::defaultDirectory(), runtime);
}

ApplicationInstance::ShowRequest::ShowRequest(ShowRequest&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ApplicationInstance::ShowRequest& ApplicationInstance::ShowRequest::operator=(ShowRequest&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ApplicationInstance::ShowRequest::~ShowRequest() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

ApplicationInstance::ShowRequest::Answer ApplicationInstance::ShowRequest::awaitAnswer(std::chrono::milliseconds wait) {
    if (descriptor_ < 0) return Answer::gone;
    pollfd polled{.fd = descriptor_, .events = POLLIN, .revents = 0};
    int ready = 0;
    do {
        ready = ::poll(&polled, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return Answer::none;
    if (ready < 0) return Answer::gone;
    // An instance that ends with the request still queued resets it: read fails or finds the end.
    char buffer[16];
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    return got > 0 && std::string_view(buffer, static_cast<std::size_t>(got)).starts_with(answer) ? Answer::shown : Answer::gone;
}

ApplicationInstance::ApplicationInstance(int lockDescriptor, int listeningDescriptor, std::optional<fs::path> socket)
    : lockDescriptor_(lockDescriptor), listeningDescriptor_(listeningDescriptor), socket_(std::move(socket)) {}

ApplicationInstance::~ApplicationInstance() {
    if (listeningDescriptor_ >= 0) {
        ::close(listeningDescriptor_);
        // Still under the lock: no later instance has bound the name yet.
        if (socket_) ::unlink(socket_->c_str());
    }
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
}

ApplicationInstance::Claim ApplicationInstance::claim(const Locations& locations,
                                                      std::chrono::milliseconds waitForRelease) {
    int lock = openLockFile(locations.lockFile);
    if (lock < 0 && locations.runtimeLockFile) lock = openLockFile(*locations.runtimeLockFile);
    if (lock < 0) {
        std::fprintf(stderr, "corvaline: %s cannot be locked; another copy could run at the same time\n",
                     locations.lockFile.c_str());
        return Claim{.instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance(-1, -1, std::nullopt)),
                     .request = std::nullopt};
    }
    if (!takeLock(lock, waitForRelease)) {
        const bool held = errno == EWOULDBLOCK;
        if (!held) {
            ::close(lock);
            return Claim{.instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance(-1, -1, std::nullopt)),
                         .request = std::nullopt};
        }
        ::close(lock);
        const int connection = locations.socket ? connectTo(*locations.socket) : -1;
        Claim claim{.instance = nullptr, .request = std::nullopt};
        if (connection >= 0) claim.request.emplace(connection);
        return claim;
    }
    const int listening = locations.socket ? listenAt(*locations.socket) : -1;
    return Claim{.instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance(
                     lock, listening, listening >= 0 ? locations.socket : std::nullopt)),
                 .request = std::nullopt};
}

std::unique_ptr<ApplicationInstance> ApplicationInstance::claimOrAskToShow(const Locations& locations, const Waits& waits,
                                                                           FunctionRef<void(std::string_view line)> say) {
    using Answer = ShowRequest::Answer;
    Claim claim = ApplicationInstance::claim(locations);
    // How long the lock has been waited for, counted in the steps of the wait as takeLock counts.
    std::optional<std::chrono::milliseconds> waited;
    constexpr std::chrono::milliseconds step{10};
    for (;;) {
        if (claim.instance) return std::move(claim.instance);
        if (claim.request) {
            Answer answer = claim.request->awaitAnswer(waits.answer);
            if (answer == Answer::none) {
                // Reached but silent: a copy still starting answers once its event loop runs.
                say("corvaline: already running and still starting; waiting for it to answer");
                answer = claim.request->awaitAnswer(waits.starting);
            }
            if (answer == Answer::shown) {
                say("corvaline: already running; it was asked to show itself");
                return nullptr;
            }
            if (answer == Answer::none) {
                say("corvaline: already running, but it does not answer");
                return nullptr;
            }
        }
        // Unreachable, or the request ended unanswered: the copy is ending and lets the lock go
        // when it has, or it took the lock a moment ago and listens in a moment.
        if (!waited) {
            waited = std::chrono::milliseconds{0};
            say("corvaline: already running but not answering yet; waiting for it to answer or end");
        }
        // Checked at every step: the lock, or a copy that now listens.
        do {
            if (*waited >= waits.release) {
                claim = ApplicationInstance::claim(locations);
                if (claim.instance) return std::move(claim.instance);
                say("corvaline: already running, but it does not answer");
                return nullptr;
            }
            ::poll(nullptr, 0, static_cast<int>(step.count()));
            *waited += step;
            claim = ApplicationInstance::claim(locations);
        } while (!claim.instance && !claim.request);
    }
}

std::size_t ApplicationInstance::answerShowRequests() {
    std::size_t answered = 0;
    if (listeningDescriptor_ < 0) return 0;
    for (;;) {
        const int connection = ::accept4(listeningDescriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;  // EAGAIN: none waits
        }
        if (peerIsThisUser(connection)) {
            // Six bytes into an empty socket buffer: written whole or the asker gave up already.
            (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ++answered;
        }
        ::close(connection);
    }
    return answered;
}

}  // namespace corvaline
