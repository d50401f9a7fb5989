#include "Application/UI/Settings/PrivacySettingsPaneWidget.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "Application/UI/Settings/PrivacySettingsPane.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"

namespace corvaline {

namespace {

using namespace views;

// The badge and the two texts; no background, border or reaction to clicks.
QWidget* localProcessingStatement(const PrivacySettingsPane& pane) {
    auto* statement = new QWidget;
    statement->setObjectName("privacyStatement");
    auto* layout = new QHBoxLayout(statement);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(15);
    layout->addWidget(new SymbolBadge(PrivacySettingsPane::statementSymbol, 16, pane.statementTint(), 40,
                                      pane.statementTint().withOpacity(0.14)),
                      0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(6);
    textLayout->addWidget(label(PrivacySettingsPane::statementTitle, weightedFont(16, QFont::DemiBold), ViewColor::primary()));
    QLabel* body = label(PrivacySettingsPane::statementText, systemFont(13), ViewColor::secondary(), true);
    body->setObjectName("privacyStatementText");
    textLayout->addWidget(body);
    layout->addWidget(texts, 1);
    return statement;
}

}  // namespace

PrivacySettingsPaneWidget::PrivacySettingsPaneWidget(std::shared_ptr<PrivacySettingsPane> pane, QWidget* parent)
    : QWidget(parent), pane_(std::move(pane)) {
    setObjectName("privacySettingsPage");
    auto* panel = new QWidget;
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(18);
    panelLayout->addWidget(localProcessingStatement(*pane_));
    auto* toggleHost = new QWidget;
    toggleHost_ = new QVBoxLayout(toggleHost);
    toggleHost_->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(makeSettingsSection(PrivacySettingsPane::analyticsSection(), {toggleHost}));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSettingsPane(PrivacySettingsPane::pane(), {panel}));

    subscription_ = pane_->analyticsEnabled().subscribe([this](const bool&) {
        // Announced before it is stored: read it one turn later.
        if (refreshScheduled_ || !switch_) return;
        refreshScheduled_ = true;
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

PrivacySettingsPaneWidget::~PrivacySettingsPaneWidget() { subscription_.cancel(); }

void PrivacySettingsPaneWidget::refresh() {
    refreshScheduled_ = false;
    while (QLayoutItem* item = toggleHost_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    QWidget* row = makeSettingsToggleRow(pane_->analyticsToggle());
    switch_ = row->findChild<SettingsSwitch*>();
    toggleHost_->addWidget(row);
}

}  // namespace corvaline
