#include "Application/UI/ActiveDownloadProgressBarWidget.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

#include "Application/UI/ViewWidgets.h"

namespace corvaline {

ActiveDownloadProgressBarWidget::ActiveDownloadProgressBarWidget(ActiveDownloadProgressBar bar, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(static_cast<int>(ActiveDownloadProgressBar::height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(views::qtext(ActiveDownloadProgressBar::accessibilityLabel));
    setBar(std::move(bar));
}

void ActiveDownloadProgressBarWidget::setBar(ActiveDownloadProgressBar bar) {
    bar_ = std::move(bar);
    setAccessibleDescription(views::qtext(bar_.accessibilityValue()));
    update();
}

void ActiveDownloadProgressBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = QApplication::palette();
    const QRectF track(rect());
    const double radius = track.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    painter.setClipPath(capsule);
    painter.setPen(Qt::NoPen);
    painter.setBrush(views::resolve(bar_.trackColor(), palette));
    painter.drawRoundedRect(track, radius, radius);
    if (bar_.isDeterminate) {
        const double width = bar_.fillWidth(track.width());
        if (width > 0) {
            painter.setBrush(views::resolve(bar_.tint, palette));
            painter.drawRoundedRect(QRectF(0, 0, width, track.height()), radius, radius);
        }
    } else {
        painter.setBrush(views::resolve(bar_.indeterminateFill(), palette));
        painter.drawRoundedRect(track, radius, radius);
    }
}

}  // namespace corvaline
