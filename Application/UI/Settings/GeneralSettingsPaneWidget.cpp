#include "Application/UI/Settings/GeneralSettingsPaneWidget.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "Application/UI/Settings/SettingsComponentWidgets.h"

namespace corvaline {

GeneralSettingsPaneWidget::GeneralSettingsPaneWidget(SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent), pane_(std::move(environment)) {
    setObjectName("generalSettingsPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pane_.appear();
    subscription_ = pane_.observe([this] { scheduleRefresh(); });
    refresh();
}

GeneralSettingsPaneWidget::~GeneralSettingsPaneWidget() { subscription_.cancel(); }

void GeneralSettingsPaneWidget::scheduleRefresh() {
    // Observers hear a change before it is stored: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void GeneralSettingsPaneWidget::refresh() {
    refreshScheduled_ = false;
    // The run state also announces its counters; only what the page shows draws it again.
    GeneralSettingsPane::Inputs inputs = pane_.inputs();
    if (shown_ && inputs == shownInputs_) return;
    shownInputs_ = std::move(inputs);
    QScrollArea* next = views::makeSettingsPane(pane_.content());
    if (shown_) {
        const int scrolled = shown_->verticalScrollBar()->value();
        delete layout()->replaceWidget(shown_, next);
        shown_->hide();
        shown_->deleteLater();
        next->verticalScrollBar()->setValue(scrolled);
    } else {
        layout()->addWidget(next);
    }
    shown_ = next;
}

}  // namespace corvaline
