#include "CorvalineApp/ApplicationCommandShortcuts.h"

#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline {

bool ApplicationCommandShortcuts::isOwnWindow(const QWidget* window) {
    if (window == nullptr) return false;
    // The simulated applications' windows name the process they belong to.
    const QVariant process = window->property("processIdentifier");
    return !process.isValid() || process.toInt() == desktop::CurrentApplication::processIdentifier();
}

class ApplicationCommandShortcuts::Filter final : public QObject {
public:
    explicit Filter(Commands commands) : commands_(std::move(commands)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        // A key typed into another application's window is that application's.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget == nullptr || !isOwnWindow(widget->window())) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The keypad flag does not change the command; any other modifier does.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier || key->isAutoRepeat()) {
            return QObject::eventFilter(watched, event);
        }
        const std::function<void()>* command = nullptr;
        if (key->key() == Qt::Key_Comma) command = &commands_.openSettings;
        if (key->key() == Qt::Key_Q) command = &commands_.quit;
        if (command == nullptr || !*command) return QObject::eventFilter(watched, event);
        (*command)();
        return true;
    }

private:
    Commands commands_;
};

std::unique_ptr<ApplicationCommandShortcuts> ApplicationCommandShortcuts::install(Commands commands) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto* filter = new Filter(std::move(commands));
    QCoreApplication::instance()->installEventFilter(filter);
    return std::unique_ptr<ApplicationCommandShortcuts>(new ApplicationCommandShortcuts(filter));
}

ApplicationCommandShortcuts::ApplicationCommandShortcuts(Filter* filter) : filter_(filter) {}

ApplicationCommandShortcuts::~ApplicationCommandShortcuts() {
    CORVALINE_ASSERT_MAIN_THREAD();
    delete filter_;
}

}  // namespace corvaline
