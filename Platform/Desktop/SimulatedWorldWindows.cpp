#include "Platform/Desktop/SimulatedWorldWindows.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"
#include "Platform/Desktop/Internal/StatusItemRendering.h"
#include "Platform/Desktop/Internal/TextDrawing.h"
#include "Platform/Desktop/Internal/WorldBackdrop.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Desktop/Workspace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvaline::desktop {

namespace {

// The menu bar of the simulated desktop: the switcher, one button per application of the world
// in the world's order (the front one in bold, one whose window is closed dimmed; a click brings
// that application forward), and, where the desktop has no tray, the status items.
class MenuBarStrip final : public QWidget {
public:
    explicit MenuBarStrip(SimulatedWorldWindows::State& owner)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
          owner_(owner) {
        setObjectName(QStringLiteral("SimulatedMenuBarStrip"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        const auto screen = Screens::main();
        const double width = screen ? screen->frame.size.width : 1440;
        const double height = screen ? screen->frame.size.height - screen->visibleFrame.maxY() : 25;
        setGeometry(0, 0, int(width), std::max(1, int(height)));
        // Each as wide as its name in bold, so that the row stands still as the front moves.
        QFont bold = qFont(".AppleSystemUIFont", 13, *this);
        bold.setBold(true);
        const QFontMetricsF metrics(bold);
        double x = 6;
        for (const auto& application : owner_.world->applications()) {
            const QString name = QString::fromStdString(application.name);
            auto* button = new QPushButton(name, this);
            button->setObjectName(QStringLiteral("switcher"));
            button->setProperty("processIdentifier", application.processIdentifier);
            button->setFocusPolicy(Qt::NoFocus);
            button->setFlat(true);
            const int buttonWidth = int(std::ceil(metrics.horizontalAdvance(name))) + 16;
            button->setGeometry(int(x), 0, buttonWidth, this->height());
            QObject::connect(button, &QPushButton::clicked, this,
                             [this, process = application.processIdentifier] { owner_.bringForward(process); });
            switcher_.push_back(button);
            x += buttonWidth;
        }
        refresh();
    }

    // The switcher as the world stands now.
    void refresh() {
        const auto front = worldFrontProcess();
        for (auto* button : switcher_) {
            const int32_t process = button->property("processIdentifier").toInt();
            const auto* application = owner_.world->application(process);
            const bool closed = application && application->windowClosed;
            const QString style = QStringLiteral("QPushButton { border: none; padding: 0; color: %1; font-weight: %2; }")
                                      .arg(closed ? QStringLiteral("#808080") : QStringLiteral("#000000"))
                                      .arg(front == process ? QStringLiteral("bold") : QStringLiteral("normal"));
            if (button->styleSheet() != style) button->setStyleSheet(style);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xEC, 0xEC, 0xEC));
        for (const auto& item : SimulatedStatusBar::items()) {
            const auto frame = buttonRect(*item);
            if (!frame) continue;
            if (item->button().highlighted) painter.fillRect(*frame, QColor(0, 0, 0, 40));
            // Drawn at the strip's own pixel ratio, as the tray draws its icon, its corner on a
            // whole pixel so that the shapes' edges on whole points stay crisp.
            const Size size = item->button().image.size;
            const double ratio = painter.device()->devicePixelRatioF();
            const auto pixel = [ratio](double value) { return std::round(value * ratio) / ratio; };
            const QRectF target(pixel(frame->center().x() - size.width / 2), pixel(frame->center().y() - size.height / 2),
                                size.width, size.height);
            paintStatusItemImage(painter, item->button().image, target);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        for (const auto& item : SimulatedStatusBar::items()) {
            const auto frame = buttonRect(*item);
            if (!frame || !frame->contains(event->position())) continue;
            SimulatedStatusBar::click(*item, event->button() == Qt::RightButton ? SimulatedStatusBar::Button::right
                                                                                : SimulatedStatusBar::Button::left);
            update();
            return;
        }
    }

private:
    SimulatedWorldWindows::State& owner_;
    std::vector<QPushButton*> switcher_;

    // The item's button in the strip's coordinates (display coordinates: the strip is at the top).
    static std::optional<QRectF> buttonRect(const StatusItem& item) {
        const auto frame = item.buttonFrame();
        const auto screen = Screens::main();
        if (!frame || !screen) return std::nullopt;
        return QRectF(frame->minX(), screen->frame.size.height - frame->maxY(), frame->size.width, frame->size.height);
    }
};

}  // namespace

void refreshMenuBarStrip(QWidget& strip) { static_cast<MenuBarStrip&>(strip).refresh(); }

namespace {

// How often windows look for changes that came without input (a value set through accessibility).
constexpr int refreshMilliseconds = 200;

}  // namespace

void SimulatedWorldWindows::State::sync(int32_t processIdentifier) {
    const auto found = windows.find(processIdentifier);
    if (found != windows.end()) syncWorldWindow(*found->second);
}

void SimulatedWorldWindows::State::syncAll() {
    for (auto& [processIdentifier, window] : windows) syncWorldWindow(*window);
    if (strip) refreshMenuBarStrip(*strip);
}

void SimulatedWorldWindows::State::raise(int32_t processIdentifier) {
    const auto found = windows.find(processIdentifier);
    if (found == windows.end()) return;
    found->second->raise();
    found->second->activateWindow();
    bringWorldWindowToFront(found->second.get());
    refreshWorldBackdrops();
    // Without a window manager nothing keeps the floating windows (the ghost text, the strip, a
    // popover) above the one just raised.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && (widget->windowFlags() & Qt::WindowStaysOnTopHint)) widget->raise();
    }
    // The caret moves to the window in front.
    syncAll();
}

void SimulatedWorldWindows::State::bringForward(int32_t processIdentifier) {
    const auto found = windows.find(processIdentifier);
    if (found == windows.end()) return;
    if (world->reopenWindow(processIdentifier)) {
        found->second->show();
        syncWorldWindow(*found->second);
    }
    // The activation raises the window (below), also when the application was in front already.
    activateWorldProcess(processIdentifier);
}

void SimulatedWorldWindows::State::closed(int32_t processIdentifier) {
    if (!world->closeWindow(processIdentifier)) return;
    const auto found = windows.find(processIdentifier);
    if (found != windows.end()) syncWorldWindow(*found->second);
    // The application whose window is on top now comes to the front. Without another window the
    // application stays in front, windowless, and says so again: what was read of its window is
    // gone.
    if (worldFrontProcess() == processIdentifier) activateWorldProcess(topWorldWindowProcess().value_or(processIdentifier));
    if (strip) refreshMenuBarStrip(*strip);
}

std::unique_ptr<SimulatedWorldWindows> SimulatedWorldWindows::open(std::shared_ptr<SimulatedWorld> world) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto state = std::make_unique<State>();
    state->world = std::move(world);
    auto* raw = state.get();
    // A person reads the fields in their fonts: what the host reports of their layout follows
    // the text as drawn, so the caret ends the last letter and the ghost text continues it.
    setWorldFieldsMeasureText(true);

    const auto screen = Screens::main();
    const double width = screen ? screen->frame.size.width : 1440;
    const double height = screen ? screen->frame.size.height : 900;
    const double menuBar = screen ? height - screen->visibleFrame.maxY() : 25;
    if (!SimulatedStatusBar::hasTrayHost() && !SimulatedStatusBar::isInstalled()) {
        const double buttonHeight = std::min(menuBar, 24.0);
        SimulatedStatusBar::install(Rect{{width - 140, height - buttonHeight}, {28, buttonHeight}});
        state->installedStatusBar = true;
    }
    // The switcher is the strip's, with a tray host too.
    if (menuBar > 0) {
        state->strip = std::make_unique<MenuBarStrip>(*raw);
        state->strip->show();
    }

    for (const auto& application : state->world->applications()) {
        auto window = makeWorldWindow(*raw, application);
        syncWorldWindow(*window);
        window->show();
        state->windows.emplace(application.processIdentifier, std::move(window));
    }
    if (const auto front = worldFrontProcess()) raw->raise(*front);

    state->input = observeWorldInput([raw](int32_t processIdentifier) { raw->sync(processIdentifier); });
    state->activations = Workspace::observeActivations(
        [raw](const RunningApplication& application) { raw->raise(application.processIdentifier); });
    state->timer = std::make_unique<QTimer>();
    QObject::connect(state->timer.get(), &QTimer::timeout, [raw] { raw->syncAll(); });
    state->timer->start(refreshMilliseconds);
    return std::unique_ptr<SimulatedWorldWindows>(new SimulatedWorldWindows(std::move(state)));
}

void SimulatedWorldWindows::presentChosenWorld() {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<SimulatedWorld> world;
    try {
        world = SimulatedWorld::load(SimulatedWorld::chosenFile());
    } catch (const SimulatedWorldError& error) {
        std::fprintf(stderr, "Corvaline: the simulated world cannot be loaded: %s\n", error.what());
        std::exit(EXIT_FAILURE);
    }
    // The windows go before the toolkit's application object does.
    auto windows = std::make_shared<std::unique_ptr<SimulatedWorldWindows>>(open(std::move(world)));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [windows] { windows->reset(); });
}

SimulatedWorldWindows::SimulatedWorldWindows(std::unique_ptr<State> state) : state_(std::move(state)) {}

SimulatedWorldWindows::~SimulatedWorldWindows() {
    state_->timer.reset();
    state_->input.cancel();
    state_->activations.cancel();
    state_->windows.clear();
    state_->strip.reset();
    if (state_->installedStatusBar) SimulatedStatusBar::remove();
    setWorldFieldsMeasureText(false);
}

void SimulatedWorldWindows::refresh() { state_->syncAll(); }

bool SimulatedWorldWindows::hasMenuBarStrip() const { return state_->strip != nullptr; }

}  // namespace corvaline::desktop
