#pragma once

// Draws an ActiveDownloadProgressBar: the track, then the fill (determinate) or the full-width
// capsule (not determinate), clipped to a capsule, 8 points high and as wide as its container.
// One accessibility element labelled "Download progress" whose description is the value. A
// change of the clamped fraction animates the fill (ease-out); other changes do not.

#include <QtWidgets/QWidget>

class QVariantAnimation;

#include "Application/UI/ActiveDownloadProgressBar.h"

namespace corvaline {

class ActiveDownloadProgressBarWidget final : public QWidget {
public:
    explicit ActiveDownloadProgressBarWidget(ActiveDownloadProgressBar bar, QWidget* parent = nullptr);

    const ActiveDownloadProgressBar& bar() const { return bar_; }
    void setBar(ActiveDownloadProgressBar bar);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ActiveDownloadProgressBar bar_;
    // The fraction the fill shows now, on its way to the bar's clamped fraction.
    double shownFraction_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace corvaline
