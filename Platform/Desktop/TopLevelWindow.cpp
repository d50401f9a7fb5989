#include "Platform/Desktop/TopLevelWindow.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/TopLevelWindowContent.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMoveEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

namespace {

// The live windows, back to front.
std::vector<std::weak_ptr<TopLevelWindow>>& liveWindows() {
    static std::vector<std::weak_ptr<TopLevelWindow>> windows;
    return windows;
}

uint64_t nextIdentifier = 1;

double mainScreenHeight() { return Screens::main() ? Screens::main()->frame.size.height : 0; }

double overlap(const Rect& a, const Rect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return width > 0 && height > 0 ? width * height : 0;
}

Qt::WindowFlags flags(uint64_t styleMask) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (styleMask & TopLevelWindowStyle::titled) flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (styleMask & TopLevelWindowStyle::closable) flags |= Qt::WindowCloseButtonHint;
    if (styleMask & TopLevelWindowStyle::miniaturizable) flags |= Qt::WindowMinimizeButtonHint;
    if (styleMask & TopLevelWindowStyle::resizable) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// The toolkit window: its close button and the user's moves come back to the owner.
class TopLevelWindowWidget final : public QWidget {
public:
    TopLevelWindowWidget(uint64_t styleMask, TopLevelWindow::Window& owner) : QWidget(nullptr, flags(styleMask)), owner_(&owner) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }

    QVBoxLayout* contentLayout() const { return layout_; }
    // The owner went; the toolkit deletes this window later and may still send it events.
    void detach() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TopLevelWindow::Window* owner_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace

struct TopLevelWindow::Window {
    TopLevelWindow* owner = nullptr;
    // Absent without a widget application (a test that only reads the records).
    TopLevelWindowWidget* widget = nullptr;
    QWidget* content = nullptr;
    // Set while this side moves the toolkit window, so that the echo is not taken for the user's.
    bool syncing = false;

    void sync(const TopLevelWindowRecord& record) {
        if (!widget) return;
        syncing = true;
        widget->setWindowTitle(QString::fromStdString(record.title));
        widget->setMinimumSize(int(std::ceil(record.contentMinSize.width)), int(std::ceil(record.contentMinSize.height)));
        // The toolkit places windows from the top of the main display, y down.
        const auto& frame = record.frame;
        widget->setGeometry(int(std::lround(frame.minX())), int(std::lround(mainScreenHeight() - frame.maxY())),
                            std::max(1, int(std::lround(frame.size.width))), std::max(1, int(std::lround(frame.size.height))));
        syncing = false;
    }

    void userMoved() {
        if (syncing || !widget || !owner) return;
        const QRect geometry = widget->geometry();
        const Rect frame{{double(geometry.x()), mainScreenHeight() - geometry.y() - geometry.height()},
                         {double(geometry.width()), double(geometry.height())}};
        if (frame != owner->record_.frame) owner->userMovedTo(frame);
    }

    void userClosed() {
        if (!owner) return;
        // The delegate may drop the last hold on the window while it closes.
        const auto self = owner->shared_from_this();
        self->close();
    }
};

namespace {

void TopLevelWindowWidget::closeEvent(QCloseEvent* event) {
    // The owner orders the window out itself, after its delegate has heard of it.
    event->ignore();
    if (owner_) owner_->userClosed();
}

void TopLevelWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (event->spontaneous() && owner_) owner_->userMoved();
}

void TopLevelWindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->spontaneous() && owner_) owner_->userMoved();
}

}  // namespace

TopLevelWindow::TopLevelWindow() : window_(std::make_unique<Window>()) { window_->owner = this; }

std::shared_ptr<TopLevelWindow> TopLevelWindow::make(Rect contentRect, uint64_t styleMask, BackingStore backing,
                                                     bool deferred) {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<TopLevelWindow> window(new TopLevelWindow());
    window->record_ = TopLevelWindowRecord{.identifier = nextIdentifier++,
                                           .frame = contentRect,
                                           .styleMask = styleMask,
                                           .backing = backing,
                                           .deferred = deferred};
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        window->window_->widget = new TopLevelWindowWidget(styleMask, *window->window_);
    }
    window->window_->sync(window->record_);
    auto& windows = liveWindows();
    std::erase_if(windows, [](const auto& entry) { return entry.expired(); });
    windows.insert(windows.begin(), window);
    return window;
}

TopLevelWindow::~TopLevelWindow() {
    window_->owner = nullptr;
    if (auto* widget = window_->widget) {
        widget->detach();
        widget->hide();
        // The window may go while its own close event is handled: the toolkit deletes it later.
        widget->deleteLater();
    }
}

void TopLevelWindow::publish() { window_->sync(record_); }

void TopLevelWindow::setTitle(std::string title) {
    record_.title = std::move(title);
    publish();
}

void TopLevelWindow::setContentMinSize(Size size) {
    record_.contentMinSize = size;
    publish();
}

void TopLevelWindow::setReleasedWhenClosed(bool released) { record_.releasedWhenClosed = released; }

void TopLevelWindow::setDelegate(std::weak_ptr<TopLevelWindowDelegate> delegate) { delegate_ = std::move(delegate); }

void TopLevelWindow::setFrameOrigin(Point origin) {
    record_.frame.origin = origin;
    publish();
}

void TopLevelWindow::userMovedTo(Rect frame) { record_.frame = frame; }

std::optional<Screen> TopLevelWindow::screen() const {
    std::optional<Screen> best;
    double bestOverlap = 0;
    for (const Screen& screen : Screens::all()) {
        const double area = overlap(screen.frame, record_.frame);
        if (area > bestOverlap) {
            best = screen;
            bestOverlap = area;
        }
    }
    return best;
}

void TopLevelWindow::center() {
    const std::optional<Screen> on = screen() ? screen() : Screens::main();
    if (!on) return;
    const Rect& visible = on->visibleFrame;
    setFrameOrigin({visible.minX() + (visible.size.width - record_.frame.size.width) / 2,
                    visible.minY() + (visible.size.height - record_.frame.size.height) / 2});
}

void TopLevelWindow::bringToFront(bool key) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto& windows = liveWindows();
    std::erase_if(windows, [this](const auto& entry) { return entry.expired() || entry.lock().get() == this; });
    windows.push_back(weak_from_this());
    if (key) {
        for (const auto& entry : windows) {
            if (auto other = entry.lock(); other && other.get() != this) other->record_.key = false;
        }
    }
    record_.visible = true;
    record_.key = record_.key || key;
    publish();
    if (auto* widget = window_->widget) {
        widget->show();
        // The offscreen platform keeps no stacking order (and says so on every raise).
        if (QGuiApplication::platformName() != "offscreen") widget->raise();
        if (key) widget->activateWindow();
    }
}

void TopLevelWindow::makeKeyAndOrderFront() { bringToFront(true); }

void TopLevelWindow::orderFrontRegardless() { bringToFront(false); }

void TopLevelWindow::orderOut() {
    CORVALINE_ASSERT_MAIN_THREAD();
    record_.visible = false;
    record_.key = false;
    if (window_->widget) window_->widget->hide();
}

void TopLevelWindow::close() {
    CORVALINE_ASSERT_MAIN_THREAD();
    const auto self = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->windowWillClose(*this);
    orderOut();
}

std::vector<TopLevelWindowRecord> TopLevelWindow::orderedWindows() {
    std::vector<TopLevelWindowRecord> records;
    const auto& windows = liveWindows();
    for (auto entry = windows.rbegin(); entry != windows.rend(); ++entry) {
        if (auto window = entry->lock(); window && window->isVisible()) records.push_back(window->record());
    }
    return records;
}

void setContentWidget(TopLevelWindow& window, QWidget* content) {
    auto& side = window.toolkitSide();
    if (!side.widget) {
        delete content;
        return;
    }
    if (side.content) {
        side.content->hide();
        side.content->deleteLater();
    }
    side.content = content;
    if (content) side.widget->contentLayout()->addWidget(content);
}

QWidget* contentWidget(const TopLevelWindow& window) { return window.toolkitSide().content; }

QWidget* toolkitWindow(const TopLevelWindow& window) { return window.toolkitSide().widget; }

}  // namespace corvaline::desktop
