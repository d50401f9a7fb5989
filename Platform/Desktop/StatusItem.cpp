#include "Platform/Desktop/StatusItem.h"

#include "Platform/Desktop/Internal/StatusItemRendering.h"

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/LocalEventMonitor.h"
#include "Platform/Desktop/Screens.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QIconEngine>
#include <QtGui/QPalette>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSystemTrayIcon>

#include <algorithm>
#include <utility>

namespace corvaline::desktop {

namespace {

using eventservices::Event;
using eventservices::EventType;

// Where the simulated bar puts buttons; absent while no simulated bar is installed.
std::optional<Rect>& simulatedButtonFrame() {
    static std::optional<Rect> frame;
    return frame;
}

struct PopupPress {
    Point location{};
    uint64_t uptime = 0;
};
std::optional<PopupPress>& lastPopupPress() {
    static std::optional<PopupPress> press;
    return press;
}

// A press and the click that follows it are one gesture well within this.
constexpr uint64_t sameClickNanoseconds = 500'000'000;

double mainDisplayHeight() { return Screens::main() ? Screens::main()->frame.size.height : 0; }

// The tray is real only on a desktop that has one; offscreen and virtual displays have none.
bool hasRealTray() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// The items of the simulated bar, so that a strip standing in for the bar can draw and click them.
std::vector<std::weak_ptr<StatusItem>>& simulatedItems() {
    static std::vector<std::weak_ptr<StatusItem>> items;
    return items;
}

}  // namespace

void paintStatusItemImage(QPainter& painter, const StatusItemImage& image, const QRectF& target, const QColor& ink) {
    if (image.size.width <= 0 || image.size.height <= 0) return;
    const double scale = std::min(target.width() / image.size.width, target.height() / image.size.height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.x() + (target.width() - image.size.width * scale) / 2,
                      target.y() + (target.height() - image.size.height * scale) / 2);
    painter.scale(scale, scale);
    for (const ImageShape& shape : image.shapes) {
        QColor color = ink;
        color.setAlphaF(float(color.alphaF() * shape.alpha));
        const QRectF rect(shape.rect.origin.x, shape.rect.origin.y, shape.rect.size.width, shape.rect.size.height);
        switch (shape.kind) {
            case ImageShape::Kind::roundedRect:
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawRoundedRect(rect, shape.cornerRadius, shape.cornerRadius);
                break;
            case ImageShape::Kind::oval:
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(rect);
                break;
            case ImageShape::Kind::ring: {
                // The pen is centred on its path: half the line inside the rectangle's edge.
                const double inset = shape.lineWidth / 2;
                painter.setPen(QPen(color, shape.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(rect.adjusted(inset, inset, -inset, -inset));
                break;
            }
        }
    }
    painter.restore();
}

void paintStatusItemImage(QPainter& painter, const StatusItemImage& image, const QRectF& target) {
    // A template image takes the bar's text colour.
    const QColor ink = image.isTemplate ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::black);
    paintStatusItemImage(painter, image, target, ink);
}

namespace {

class StatusItemIconEngine final : public QIconEngine {
public:
    explicit StatusItemIconEngine(StatusItemImage image) : image_(std::move(image)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        paintStatusItemImage(*painter, image_, QRectF(rect));
    }
    // In device pixels: the icon asks for the size times the pixel ratio and sets the ratio itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintStatusItemImage(painter, image_, QRectF(0, 0, size.width(), size.height()));
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // A tray that picks among the sizes an icon has finds the usual ones, each drawn afresh.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }
    QIconEngine* clone() const override { return new StatusItemIconEngine(image_); }

private:
    StatusItemImage image_;
};

}  // namespace

QIcon statusItemIcon(const StatusItemImage& image) { return QIcon(new StatusItemIconEngine(image)); }

struct StatusItem::Host {
    std::optional<Rect> simulatedFrame;
    std::unique_ptr<QSystemTrayIcon> tray;
};

std::shared_ptr<StatusItem> StatusItem::make() {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<StatusItem> item(new StatusItem());
    item->host_ = std::make_shared<Host>();
    if (const auto& frame = simulatedButtonFrame()) {
        item->host_->simulatedFrame = frame;
        item->hasButton_ = true;
        auto& items = simulatedItems();
        std::erase_if(items, [](const std::weak_ptr<StatusItem>& entry) { return entry.expired(); });
        items.push_back(item);
    } else if (hasRealTray()) {
        item->host_->tray = std::make_unique<QSystemTrayIcon>();
        StatusItem* raw = item.get();
        QObject::connect(item->host_->tray.get(), &QSystemTrayIcon::activated,
                         [raw](QSystemTrayIcon::ActivationReason reason) {
                             if (reason != QSystemTrayIcon::Trigger) return;
                             // The press of this click already closed the popup (it holds the
                             // pointer while shown): the click ends there.
                             if (auto& press = lastPopupPress()) {
                                 const bool sameClick =
                                     Clock::uptimeNanoseconds() - press->uptime < sameClickNanoseconds;
                                 const auto frame = raw->buttonFrame();
                                 const Point at{press->location.x, mainDisplayHeight() - press->location.y};
                                 press.reset();
                                 if (sameClick && frame && frame->contains(at)) return;
                             }
                             raw->fireAction();
                         });
        item->host_->tray->show();
        item->hasButton_ = true;
    }
    return item;
}

StatusItem::~StatusItem() = default;

void StatusItem::setImage(StatusItemImage image) {
    if (!hasButton_) return;
    button_.image = std::move(image);
    if (host_->tray) host_->tray->setIcon(statusItemIcon(button_.image));
}

void StatusItem::setImageOnly(bool imageOnly) {
    if (hasButton_) button_.imageOnly = imageOnly;
}

void StatusItem::setToolTip(std::string toolTip) {
    if (!hasButton_) return;
    button_.toolTip = std::move(toolTip);
    if (host_->tray) host_->tray->setToolTip(QString::fromStdString(button_.toolTip));
}

// The tray carries no accessibility texts of its own; they are kept for the reader of the record.
void StatusItem::setAccessibilityLabel(std::string label) {
    if (hasButton_) button_.accessibilityLabel = std::move(label);
}

void StatusItem::setAccessibilityHelp(std::string help) {
    if (hasButton_) button_.accessibilityHelp = std::move(help);
}

void StatusItem::setHighlighted(bool highlighted) {
    if (hasButton_) button_.highlighted = highlighted;
}

void StatusItem::setAction(std::function<void()> action) {
    if (hasButton_) action_ = std::move(action);
}

std::optional<Rect> StatusItem::buttonFrame() const {
    if (!hasButton_) return std::nullopt;
    if (host_->simulatedFrame) return host_->simulatedFrame;
    const QRect geometry = host_->tray->geometry();
    if (geometry.isEmpty()) return std::nullopt;
    return Rect{{double(geometry.x()), mainDisplayHeight() - double(geometry.y() + geometry.height())},
                {double(geometry.width()), double(geometry.height())}};
}

void StatusItem::fireAction() {
    // A copy: the action may replace itself.
    if (auto action = action_) action();
}

void StatusItem::notePopupClosedByPress(Point displayLocation) {
    lastPopupPress() = PopupPress{.location = displayLocation, .uptime = Clock::uptimeNanoseconds()};
}

void SimulatedStatusBar::install(Rect buttonFrame) { simulatedButtonFrame() = buttonFrame; }

void SimulatedStatusBar::remove() { simulatedButtonFrame().reset(); }

bool SimulatedStatusBar::isInstalled() { return simulatedButtonFrame().has_value(); }

bool SimulatedStatusBar::hasTrayHost() { return hasRealTray(); }

std::vector<std::shared_ptr<StatusItem>> SimulatedStatusBar::items() {
    std::vector<std::shared_ptr<StatusItem>> live;
    for (const auto& entry : simulatedItems()) {
        if (auto item = entry.lock()) live.push_back(std::move(item));
    }
    return live;
}

void SimulatedStatusBar::click(StatusItem& item, Button button) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const auto frame = item.buttonFrame();
    if (!frame) return;
    // The centre of the button, in display coordinates.
    const eventservices::EventLocation at{frame->minX() + frame->size.width / 2,
                                          mainDisplayHeight() - (frame->minY() + frame->size.height / 2)};
    LocalEventMonitor::deliver(Event::mouse(button == Button::left ? EventType::leftMouseDown : EventType::rightMouseDown, at));
    if (button == Button::left) item.fireAction();
}

}  // namespace corvaline::desktop
