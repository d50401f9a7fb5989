#include "Application/UI/ActiveDownloadProgressBarWidget.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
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
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(static_cast<int>(ActiveDownloadProgressBar::fillAnimationSeconds * 1000));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFraction_ = value.toDouble();
        update();
    });
    bar_ = std::move(bar);
    shownFraction_ = bar_.clampedProgress();
    setAccessibleDescription(views::qtext(bar_.accessibilityValue()));
}

void ActiveDownloadProgressBarWidget::setBar(ActiveDownloadProgressBar bar) {
    const double from = bar_.clampedProgress();
    bar_ = std::move(bar);
    const double to = bar_.clampedProgress();
    setAccessibleDescription(views::qtext(bar_.accessibilityValue()));
    if (to != from && views::animationsEnabled() && isVisible()) {
        animation_->stop();
        animation_->setStartValue(shownFraction_);
        animation_->setEndValue(to);
        animation_->start();
    } else if (animation_->state() != QAbstractAnimation::Running || to != from) {
        animation_->stop();
        shownFraction_ = to;
    }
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
        ActiveDownloadProgressBar shown = bar_;
        shown.progress = shownFraction_;
        const double width = shown.fillWidth(track.width());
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
