#include "Platform/Desktop/OffscreenEventLoopHarness.h"

#include "Platform/Core/Concurrency/TestExecutor.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>

namespace corvaline::desktop {

void OffscreenEventLoopHarness::processToolkitEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool OffscreenEventLoopHarness::settle(std::size_t maximumRounds) {
    // Two quiet rounds in a row: a toolkit event handled in the first may post a job or an
    // event that only the second sees.
    std::size_t quietRounds = 0;
    for (std::size_t round = 0; round < maximumRounds; ++round) {
        processToolkitEvents();
        const std::size_t ran = executor_.runUntilIdle();
        quietRounds = ran == 0 ? quietRounds + 1 : 0;
        if (quietRounds >= 2) return true;
    }
    return false;
}

bool OffscreenEventLoopHarness::runUntil(const std::function<bool()>& condition, std::size_t maximumRounds) {
    for (std::size_t round = 0; round < maximumRounds; ++round) {
        if (condition()) return true;
        processToolkitEvents();
        executor_.runUntilIdle();
    }
    return condition();
}

}  // namespace corvaline::desktop
