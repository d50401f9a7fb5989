#pragma once

// The model download window's content as a widget: the status icon, the title block, the
// progress block and the action block of a ModelRecoveryView, centred, drawn again one turn
// after any change of the coordinator's reason, phase or progress. The bar keeps its widget, so
// that a new fraction animates its fill.
//
//     ModelRecoveryViewWidget content(ModelRecoveryView{coordinator});
//
// Never smaller than 500 x 380 points. Main thread.

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

#include "Application/UI/ModelRecovery/ModelRecoveryView.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvaline {

class ActiveDownloadProgressBarWidget;

class ModelRecoveryViewWidget final : public QWidget {
public:
    explicit ModelRecoveryViewWidget(ModelRecoveryView view, QWidget* parent = nullptr);
    ~ModelRecoveryViewWidget() override;

    const ModelRecoveryView& view() const { return view_; }
    // What is drawn now.
    const ModelRecoveryContent& shown() const { return shown_; }
    // The action block's button; null without one.
    QPushButton* actionButton() const { return actionButton_; }
    QSize sizeHint() const override;

    // Draws what changed now (normally one turn after a change).
    void refresh();

private:
    void scheduleRefresh();

    ModelRecoveryView view_;
    ModelRecoveryContent shown_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;

    QWidget* symbol_ = nullptr;
    QVBoxLayout* symbolHost_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* sizeLine_ = nullptr;
    QLabel* modelLine_ = nullptr;
    QWidget* progressBlock_ = nullptr;
    ActiveDownloadProgressBarWidget* bar_ = nullptr;
    QVBoxLayout* rowHost_ = nullptr;
    QWidget* row_ = nullptr;
    QVBoxLayout* actionHost_ = nullptr;
    QWidget* action_ = nullptr;
    QPushButton* actionButton_ = nullptr;
};

}  // namespace corvaline
