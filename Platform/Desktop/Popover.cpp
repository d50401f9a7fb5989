#include "Platform/Desktop/Popover.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/StatusItem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

namespace {

double mainDisplayHeight() { return Screens::main() ? Screens::main()->frame.size.height : 0; }

// A real popup holds the pointer, which only makes sense where a tray gives it a place.
bool popupHoldsPointer() {
    return QGuiApplication::platformName() != QStringLiteral("offscreen") && QSystemTrayIcon::isSystemTrayAvailable();
}

class PopoverWidget final : public QWidget {
public:
    PopoverWidget(bool holdsPointer, std::function<void()> closedByToolkit)
        : QWidget(nullptr, (holdsPointer ? Qt::Popup : Qt::Tool | Qt::WindowStaysOnTopHint) | Qt::FramelessWindowHint),
          closedByToolkit_(std::move(closedByToolkit)) {
        setObjectName("popover");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    // Set while the popover itself hides the window.
    bool closing = false;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) {
            const QPointF global = event->globalPosition();
            StatusItem::notePopupClosedByPress(Point{global.x(), global.y()});
        }
        QWidget::mousePressEvent(event);
    }

    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (!closing && closedByToolkit_) closedByToolkit_();
    }

private:
    std::function<void()> closedByToolkit_;
};

}  // namespace

struct Popover::Window {
    // Absent without a widget application.
    std::unique_ptr<PopoverWidget> widget;
    QPointer<QWidget> content;

    // The toolkit places windows from the top of the main display, y down.
    void place(const Rect& frame) {
        if (!widget) return;
        widget->setGeometry(int(std::lround(frame.minX())), int(std::lround(mainDisplayHeight() - frame.maxY())),
                            int(std::ceil(frame.size.width)), int(std::ceil(frame.size.height)));
    }
};

Popover::Popover() : window_(std::make_unique<Window>()) {}

std::shared_ptr<Popover> Popover::make() {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<Popover> popover(new Popover());
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Popover* raw = popover.get();
        popover->window_->widget = std::make_unique<PopoverWidget>(popupHoldsPointer(), [raw] { raw->closedByToolkit(); });
    }
    return popover;
}

Popover::~Popover() {
    if (window_->widget) window_->widget->closing = true;
}

void Popover::setContent(QWidget* content) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto& widget = window_->widget;
    if (QWidget* previous = window_->content) {
        previous->hide();
        if (widget) widget->layout()->removeWidget(previous);
        previous->setParent(nullptr);
        previous->deleteLater();
    }
    window_->content = content;
    if (content && widget) {
        widget->layout()->addWidget(content);
        if (widget->isVisible()) content->show();
    }
}

QWidget* Popover::content() const { return window_->content; }

void Popover::setContentSize(Size size) {
    contentSize_ = Size{std::max(size.width, minimumWidth), std::max(size.height, 1.0)};
    if (shown_ && frame_) {
        // Keeps the top edge and the horizontal centre.
        const double centre = frame_->minX() + frame_->size.width / 2;
        frame_ = Rect{{centre - contentSize_.width / 2, frame_->maxY() - contentSize_.height}, contentSize_};
        window_->place(*frame_);
    }
}

void Popover::show(Rect anchor) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (shown_) return;
    if (willShow_) willShow_();
    const Size size = contentSize_;
    double x = anchor.minX() + anchor.size.width / 2 - size.width / 2;
    if (const auto screen = Screens::main()) {
        x = std::clamp(x, screen->frame.minX(), std::max(screen->frame.minX(), screen->frame.maxX() - size.width));
    }
    frame_ = Rect{{x, anchor.minY() - anchorGap - size.height}, size};
    shown_ = true;
    window_->place(*frame_);
    if (auto& widget = window_->widget) {
        widget->show();
        widget->raise();
        widget->activateWindow();
    }
}

void Popover::close() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!shown_) return;
    shown_ = false;
    if (auto& widget = window_->widget) {
        widget->closing = true;
        widget->hide();
        widget->closing = false;
    }
    if (auto handler = didClose_) handler();
}

void Popover::closedByToolkit() {
    if (!shown_) return;
    shown_ = false;
    if (auto handler = didClose_) handler();
}

}  // namespace corvaline::desktop
