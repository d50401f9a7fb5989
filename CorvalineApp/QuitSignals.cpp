#include "CorvalineApp/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <utility>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/ToolkitEventLoop.h"

namespace corvaline {

namespace {

constexpr std::array<int, 2> handledSignals{SIGTERM, SIGHUP};

// One pipe for the life of the process, never closed, so that a handler running on another
// thread as the handlers are removed never writes to a descriptor that has become another file.
struct SignalPipe {
    int readEnd = -1;
    int writeEnd = -1;
};

const SignalPipe& signalPipe() {
    static const SignalPipe pipe = [] {
        SignalPipe made;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) made = SignalPipe{.readEnd = ends[0], .writeEnd = ends[1]};
        return made;
    }();
    return pipe;
}

// The write end while handlers are installed; the handler touches nothing else.
std::atomic<int> handlerDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free state");

std::array<struct sigaction, handledSignals.size()> previousActions{};

void noteSignal(int number) {
    const int savedErrno = errno;
    const int descriptor = handlerDescriptor.load(std::memory_order_relaxed);
    if (descriptor >= 0) {
        const char byte = static_cast<char>(number);
        // A full pipe already holds a signal the loop has yet to read: dropping this one is fine.
        (void)::write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

// Empties the pipe; answers whether anything was in it.
bool drain(int descriptor) {
    char bytes[16];
    bool received = false;
    while (::read(descriptor, bytes, sizeof bytes) > 0) received = true;
    return received;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const SignalPipe& pipe = signalPipe();
    if (pipe.writeEnd < 0) return;
    int expected = -1;
    if (!handlerDescriptor.compare_exchange_strong(expected, pipe.writeEnd)) return;  // another one is installed
    // What an earlier installation left unread was meant for it.
    drain(pipe.readEnd);
    watch_ = desktop::ToolkitEventLoop::watchReadable(pipe.readEnd, [this] { readSignals(); });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Calls the handler interrupts go on, so no other code meets EINTR for a quit.
    action.sa_flags = SA_RESTART;
    for (size_t index = 0; index < handledSignals.size(); ++index) {
        ::sigaction(handledSignals[index], &action, &previousActions[index]);
    }
    installed_ = true;
}

QuitSignals::~QuitSignals() {
    CORVALINE_ASSERT_MAIN_THREAD();
    watch_.cancel();
    if (!installed_) return;
    for (size_t index = 0; index < handledSignals.size(); ++index) {
        ::sigaction(handledSignals[index], &previousActions[index], nullptr);
    }
    handlerDescriptor.store(-1);
}

void QuitSignals::readSignals() {
    if (!drain(signalPipe().readEnd) || quitting_) return;
    quitting_ = true;
    if (quit_) quit_();
}

}  // namespace corvaline
