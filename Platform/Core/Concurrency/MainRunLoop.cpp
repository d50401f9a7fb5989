#include "Platform/Core/Concurrency/MainRunLoop.h"

#include "Platform/Core/Concurrency/RunLoopCore.h"
#include "Platform/Core/NoDestructor.h"

namespace corvaline {

namespace detail {
bool isInitialThread();
}

MainRunLoop& MainRunLoop::shared() {
    // Never destroyed: jobs may still be posted while the process exits.
    static NoDestructor<MainRunLoop> loop;
    return *loop;
}

MainRunLoop::MainRunLoop() : core_(std::make_unique<detail::RunLoopCore>()) {}
MainRunLoop::~MainRunLoop() = default;

void MainRunLoop::post(Job job) { core_->post(std::move(job)); }
Executor::TimerId MainRunLoop::postAfter(std::chrono::nanoseconds delay, Job job) {
    return core_->postAfter(delay, std::move(job));
}
bool MainRunLoop::cancelTimer(TimerId timer) { return core_->cancelTimer(timer); }
bool MainRunLoop::isCurrent() const { return detail::isInitialThread(); }

void MainRunLoop::run() { core_->run(); }
void MainRunLoop::stop() { core_->stop(); }
size_t MainRunLoop::drainReady() { return core_->drainReady(); }
std::optional<uint64_t> MainRunLoop::nextDeadline() const { return core_->nextDeadline(); }
void MainRunLoop::setWakeHandler(std::function<void()> handler) { core_->setWakeHandler(std::move(handler)); }

}  // namespace corvaline
