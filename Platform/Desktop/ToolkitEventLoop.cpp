#include "Platform/Desktop/ToolkitEventLoop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <utility>

namespace corvaline::desktop {

struct ToolkitApplication::Object {
    QApplication application;
    Object(int& argc, char** argv) : application(argc, argv) {}
};

ToolkitApplication::ToolkitApplication(int& argc, char** argv) : object_(std::make_unique<Object>(argc, argv)) {}

ToolkitApplication::~ToolkitApplication() = default;

void ToolkitEventLoop::keepRunningWithoutWindows() { QApplication::setQuitOnLastWindowClosed(false); }

int ToolkitEventLoop::run() { return QCoreApplication::exec(); }

void ToolkitEventLoop::end(int status) { QCoreApplication::exit(status); }

void ToolkitEventLoop::onNextTurn(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

Observation ToolkitEventLoop::watchReadable(int descriptor, std::function<void()> onReadable) {
    auto notifier = std::make_shared<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [onReadable = std::move(onReadable)] { onReadable(); });
    return Observation(std::move(notifier));
}

}  // namespace corvaline::desktop
