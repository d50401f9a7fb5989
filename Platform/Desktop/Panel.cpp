#include "Platform/Desktop/Panel.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Internal/TextDrawing.h"
#include "Platform/Desktop/Internal/WorldBackdrop.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <optional>
#include <vector>

namespace corvaline::desktop {

namespace {

QColor qColor(const Color& color) { return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)); }

// The toolkit window behind a panel: frameless, above other windows, never taking focus or
// the pointer, transparent where nothing is drawn.
class PanelWidget final : public QWidget {
public:
    PanelWidget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
        setObjectName(QStringLiteral("SimulatedPanel"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        shown().push_back(this);
    }
    ~PanelWidget() override { std::erase(shown(), this); }

    // Every panel's window, for refreshWorldBackdrops.
    static std::vector<PanelWidget*>& shown() {
        static std::vector<PanelWidget*> widgets;
        return widgets;
    }

    void setRecord(const PanelRecord& record, const QRect& onScreen) {
        record_ = record;
        onScreen_ = onScreen;
        refreshBackdrop();
    }

    void refreshBackdrop() {
        backdrop_.reset();
        if (!record_.opaque && record_.visible) backdrop_ = worldBackdrop(onScreen_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (backdrop_) {
            painter.drawPixmap(0, 0, *backdrop_);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.fillRect(rect(), qColor(record_.backgroundColor));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const auto& content = record_.content;
        if (content.text.empty() || !content.font) return;
        painter.setPen(qColor(content.color));
        // The first line's baseline one ascender below the rectangle's top, where the layout that
        // placed the panel put it.
        const auto& r = content.drawRect;
        drawTextLine(painter, *content.font, QPointF(r.origin.x, r.origin.y + content.font->ascender()),
                     QString::fromStdString(content.text));
    }

private:
    PanelRecord record_;
    QRect onScreen_;
    std::optional<QPixmap> backdrop_;
};

// The windows no panel holds now, and how many were ever created. They go with the toolkit's
// application object, before it takes down its windows.
struct IdleWindows {
    std::vector<std::unique_ptr<PanelWidget>> windows;
    const QCoreApplication* application = nullptr;
    int64_t created = 0;

    static IdleWindows& shared() {
        static IdleWindows idle;
        return idle;
    }

    std::unique_ptr<PanelWidget> take() {
        if (application != QCoreApplication::instance()) {
            windows.clear();
            application = QCoreApplication::instance();
            qAddPostRoutine([] {
                shared().windows.clear();
                shared().application = nullptr;
            });
        }
        if (windows.empty()) return std::make_unique<PanelWidget>();
        auto window = std::move(windows.back());
        windows.pop_back();
        return window;
    }

    void give(std::unique_ptr<PanelWidget> window) {
        window->hide();
        if (application == QCoreApplication::instance()) windows.push_back(std::move(window));
    }
};

}  // namespace

int64_t Panel::windowsCreated() { return IdleWindows::shared().created; }

void refreshWorldBackdrops() {
    for (auto* widget : PanelWidget::shown()) {
        if (widget->isVisible()) widget->refreshBackdrop();
    }
}

struct Panel::Window {
    // Absent without a widget application (a test that only reads the records).
    std::unique_ptr<PanelWidget> widget;

    void sync(const PanelRecord& record) {
        if (!widget) return;
        // The toolkit places windows from the top of the main display, y down.
        const auto mainHeight = Screens::main() ? Screens::main()->frame.size.height : 0;
        const auto& frame = record.frame;
        const QRect onScreen(int(std::lround(frame.minX())), int(std::lround(mainHeight - frame.maxY())),
                             std::max(1, int(std::ceil(frame.size.width))), std::max(1, int(std::ceil(frame.size.height))));
        widget->setRecord(record, onScreen);
        widget->setGeometry(onScreen);
    }
};

Panel::Panel() : window_(std::make_unique<Window>()) {}

std::shared_ptr<Panel> Panel::make(Rect contentRect, uint64_t styleMask, BackingStore backing, bool deferred) {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<Panel> panel(new Panel());
    panel->record_ = PanelRecord{.identifier = 0,
                                 .frame = contentRect,
                                 .styleMask = styleMask,
                                 .backing = backing,
                                 .deferred = deferred,
                                 .backgroundColor = Color::white(1, 1)};
    panel->record_.identifier = SimulatedDesktop::shared().registerPanel(panel->record_);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        panel->window_->widget = IdleWindows::shared().take();
    }
    panel->window_->sync(panel->record_);
    return panel;
}

Panel::~Panel() {
    SimulatedDesktop::shared().removePanel(record_.identifier);
    if (window_->widget) IdleWindows::shared().give(std::move(window_->widget));
}

void Panel::publish() {
    SimulatedDesktop::shared().updatePanel(record_);
    window_->sync(record_);
}

void Panel::setBackgroundColor(Color color) {
    record_.backgroundColor = color;
    publish();
}

void Panel::setOpaque(bool opaque) {
    record_.opaque = opaque;
    publish();
}

void Panel::setHasShadow(bool hasShadow) {
    record_.hasShadow = hasShadow;
    publish();
}

void Panel::setIgnoresMouseEvents(bool ignores) {
    record_.ignoresMouseEvents = ignores;
    publish();
}

void Panel::setLevel(int64_t level) {
    record_.level = level;
    publish();
}

void Panel::setCollectionBehavior(uint64_t behavior) {
    record_.collectionBehavior = behavior;
    publish();
}

void Panel::setContent(PanelText content) {
    record_.content = std::move(content);
    publish();
}

void Panel::setNeedsDisplay() {
    if (window_->widget) window_->widget->update();
}

void Panel::place(Rect requested) {
    record_.frame = SimulatedDesktop::shared().placePanel(requested);
    publish();
}

void Panel::setContentSize(Size size) {
    const auto& frame = record_.frame;
    place(Rect{{frame.minX(), frame.maxY() - size.height}, size});
}

void Panel::setFrameTopLeftPoint(Point topLeft) {
    const auto size = record_.frame.size;
    place(Rect{{topLeft.x, topLeft.y - size.height}, size});
}

void Panel::orderFrontRegardless() {
    CORVALINE_ASSERT_MAIN_THREAD();
    record_.visible = true;
    SimulatedDesktop::shared().recordPanelOrdering(record_.identifier, true);
    publish();
    if (window_->widget) {
        if (!window_->widget->testAttribute(Qt::WA_WState_Created)) ++IdleWindows::shared().created;
        window_->widget->show();
        window_->widget->raise();
    }
}

void Panel::orderOut() {
    CORVALINE_ASSERT_MAIN_THREAD();
    record_.visible = false;
    SimulatedDesktop::shared().recordPanelOrdering(record_.identifier, false);
    publish();
    if (window_->widget) window_->widget->hide();
}

}  // namespace corvaline::desktop
