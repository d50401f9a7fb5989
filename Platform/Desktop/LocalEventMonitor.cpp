#include "Platform/Desktop/LocalEventMonitor.h"

#include "Platform/Core/Concurrency/MainThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtGui/QMouseEvent>

#include <memory>
#include <vector>

namespace corvaline::desktop {

namespace {

using eventservices::Event;
using eventservices::EventType;

struct Monitor {
    uint64_t mask = 0;
    std::function<void(const Event&)> handler;
};

std::vector<std::weak_ptr<Monitor>>& monitors() {
    static std::vector<std::weak_ptr<Monitor>> all;
    return all;
}

// Sees every press the toolkit delivers to any of this application's windows.
class PressFilter final : public QObject {
public:
    explicit PressFilter(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* target, QEvent* event) override {
        // A press is delivered to the window first and then to each widget it propagates to.
        if (event->type() == QEvent::MouseButtonPress && target->isWindowType()) {
            const auto* press = static_cast<QMouseEvent*>(event);
            const auto type = press->button() == Qt::RightButton  ? EventType::rightMouseDown
                              : press->button() == Qt::LeftButton ? EventType::leftMouseDown
                                                                  : EventType::otherMouseDown;
            const QPointF global = press->globalPosition();
            LocalEventMonitor::deliver(Event::mouse(type, {global.x(), global.y()}));
        }
        return false;
    }
};

void installFilterOnce() {
    static PressFilter* filter = nullptr;
    auto* application = QCoreApplication::instance();
    if (filter != nullptr || application == nullptr) return;
    // Goes with the application object.
    filter = new PressFilter(application);
    application->installEventFilter(filter);
    QObject::connect(filter, &QObject::destroyed, [] { filter = nullptr; });
}

}  // namespace

Observation LocalEventMonitor::add(uint64_t mask, std::function<void(const Event&)> handler) {
    CORVALINE_ASSERT_MAIN_THREAD();
    installFilterOnce();
    auto entry = std::make_shared<Monitor>(Monitor{.mask = mask, .handler = std::move(handler)});
    auto& all = monitors();
    std::erase_if(all, [](const std::weak_ptr<Monitor>& monitor) { return monitor.expired(); });
    all.push_back(entry);
    return Observation(entry);
}

void LocalEventMonitor::deliver(const Event& event) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (event.typeRawValue() >= 64) return;
    const uint64_t bit = uint64_t{1} << event.typeRawValue();
    // A copy: a handler may add or remove monitors.
    const auto all = monitors();
    for (const auto& weak : all) {
        if (const auto monitor = weak.lock(); monitor && (monitor->mask & bit) != 0) monitor->handler(event);
    }
}

}  // namespace corvaline::desktop
