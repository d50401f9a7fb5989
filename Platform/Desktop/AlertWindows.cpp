#include "Platform/Desktop/AlertWindows.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

namespace {

constexpr int windowWidth = 420;
constexpr int iconSize = 56;

// The badge of the alert's style, drawn with the pinned font's glyphs.
class AlertIcon final : public QWidget {
public:
    explicit AlertIcon(AlertStyle style) : style_(style) { setFixedSize(iconSize, iconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = style_ == AlertStyle::critical  ? QColor(255, 59, 48)
                            : style_ == AlertStyle::warning ? QColor(255, 149, 0)
                                                            : palette().color(QPalette::Highlight);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 13, 13);
        painter.fillPath(tile, tint);
        QFont font = this->font();
        font.setPixelSize(32);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, style_ == AlertStyle::informational ? "i" : "!");
    }

private:
    AlertStyle style_;
};

class AlertWindow final : public QWidget {
public:
    explicit AlertWindow(const Alert& alert)
        : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
        setObjectName("alertWindow");
        setWindowTitle("Corvaline");
        setFixedWidth(windowWidth);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(10);
        layout->addWidget(new AlertIcon(alert.style), 0, Qt::AlignHCenter);

        auto text = [this, layout](const std::string& content, int pixels, bool bold, const char* name) {
            auto* label = new QLabel(QString::fromStdString(content));
            label->setObjectName(name);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignHCenter);
            QFont font = this->font();
            font.setPixelSize(pixels);
            font.setBold(bold);
            label->setFont(font);
            layout->addWidget(label);
        };
        text(alert.messageText, 13, true, "alertMessage");
        if (!alert.informativeText.empty()) text(alert.informativeText, 11, false, "alertInformative");
        layout->addSpacing(6);

        // The buttons as full-width rows, the default (the first) on top.
        for (size_t index = 0; index < alert.buttons.size(); ++index) {
            // An ampersand is text, not the toolkit's mnemonic marker.
            auto* button = new QPushButton(QString::fromStdString(alert.buttons[index]).replace('&', "&&"));
            button->setObjectName("alertButton");
            button->setMinimumHeight(28);
            button->setAutoDefault(false);
            if (index == 0) {
                button->setDefault(true);
                QPalette palette = button->palette();
                for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                    palette.setColor(group, QPalette::Button, palette.color(QPalette::Highlight));
                    palette.setColor(group, QPalette::ButtonText, Qt::white);
                }
                button->setPalette(palette);
            }
            connect(button, &QPushButton::clicked, this, [index] { SimulatedDesktop::shared().answerAlert(index); });
            layout->addWidget(button);
        }
        // Exactly as tall as the wrapped texts need at the fixed width.
        setFixedHeight(layout->totalHeightForWidth(windowWidth));
        // Centred on the main screen, a little above the middle, as alerts sit.
        if (const auto screen = Screens::main()) {
            const Rect& visible = screen->visibleFrame;
            const double x = visible.minX() + (visible.size.width - width()) / 2;
            const double top = screen->frame.size.height - visible.maxY() + (visible.size.height - height()) / 3;
            move(int(std::lround(x)), int(std::lround(top)));
        }
    }

protected:
    // The window's close is no answer of its own: the alert stays until a button answers it.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

std::vector<AlertWindow*>& shown() {
    static std::vector<AlertWindow*> windows;
    return windows;
}

}  // namespace

std::shared_ptr<void> showAlertWindow(const Alert& alert) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    auto* window = new AlertWindow(alert);
    shown().push_back(window);
    window->show();
    return std::shared_ptr<void>(window, [](void* held) {
        auto* window = static_cast<AlertWindow*>(held);
        std::erase(shown(), window);
        window->hide();
        // The answer may come from the window's own button, inside its click.
        window->deleteLater();
    });
}

std::vector<QWidget*> shownAlertWindows() { return {shown().begin(), shown().end()}; }

}  // namespace corvaline::desktop
