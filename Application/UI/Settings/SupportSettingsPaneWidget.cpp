#include "Application/UI/Settings/SupportSettingsPaneWidget.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

#include "Application/UI/Settings/ReportIssuePaneWidget.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SettingsPageWidgets.h"

namespace corvaline {

SupportSettingsPaneWidget::SupportSettingsPaneWidget(std::shared_ptr<AppState> appState, SettingsSupportModeBinding mode,
                                                     ReportIssuePane::Dependencies formDependencies, QWidget* parent)
    : QWidget(parent),
      pane_(std::move(appState), std::move(mode)),
      formDependencies_(std::move(formDependencies)) {
    setObjectName("supportSettingsPage");
    if (!formDependencies_.imagePicker) formDependencies_.imagePicker = makeImageFileDialog(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    shownMode_ = pane_.mode();
    rebuild();
}

void SupportSettingsPaneWidget::refresh() {
    if (pane_.mode() != shownMode_) {
        shownMode_ = pane_.mode();
        rebuild();
    }
}

void SupportSettingsPaneWidget::rebuild() {
    if (page_) {
        layout_->removeWidget(page_);
        page_->deleteLater();
    }
    reportIssueRow_ = nullptr;
    backButton_ = nullptr;
    reportForm_ = nullptr;

    if (shownMode_ == SettingsSupportMode::overview) {
        page_ = views::makeSettingsPane(pane_.overviewContent());
        reportIssueRow_ = page_->findChild<QAbstractButton*>("settingsActionRow");
    } else {
        backButton_ = views::symbolButton(SupportSettingsPane::backSymbol, SupportSettingsPane::backTitle);
        backButton_->setObjectName("backToSupportButton");
        backButton_->setFlat(true);
        backButton_->setFont(views::weightedStyleFont(views::TextStyle::callout, QFont::Medium));
        connect(backButton_, &QPushButton::clicked, this, [this] { pane_.backToSupport(); });
        reportForm_ = new ReportIssuePaneWidget(ReportIssuePane::make(pane_.appState(), formDependencies_));
        auto* back = new QWidget;
        auto* backLayout = new QHBoxLayout(back);
        backLayout->setContentsMargins(0, 0, 0, 0);
        backLayout->addWidget(backButton_);
        backLayout->addStretch(1);
        page_ = views::makeSettingsPane(SupportSettingsPane::reportPane(), {back, reportForm_});
    }
    layout_->addWidget(page_);
}

}  // namespace corvaline
