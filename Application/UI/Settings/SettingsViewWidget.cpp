#include "Application/UI/Settings/SettingsViewWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <algorithm>

#include "Application/UI/Settings/AboutSettingsPaneWidget.h"
#include "Application/UI/Settings/GeneralSettingsPane.h"
#include "Application/UI/Settings/SettingsColors.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SettingsPages.h"
#include "Application/UI/Settings/SettingsView.h"

namespace corvaline {

using namespace views;

namespace {

PlainButton* sidebarButton(const SettingsSidebarRow& row) {
    auto* button = new PlainButton;
    button->setObjectName("settingsSidebarRow");
    button->setFixedHeight(32);
    button->setAccessibleName(qtext(row.title()));
    button->setAccessibleDescription(qtext(row.accessibilityHint()));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(9);
    auto* icon = new SymbolBadge(row.symbol(), 13, row.symbolColor(), 18, ViewColor::clear());
    icon->setObjectName("settingsSidebarIcon");
    layout->addWidget(icon);
    layout->addWidget(label(row.title(), weightedFont(13, QFont::DemiBold), ViewColor::primary()));
    layout->addStretch(1);
    layout->addSpacing(8);
    button->setFill(row.background(), SettingsSidebarRow::cornerRadius);
    return button;
}

}  // namespace

SettingsViewWidget::SettingsViewWidget(std::shared_ptr<SettingsView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    setWindowTitle(qtext(title));
    setMinimumSize(static_cast<int>(SettingsView::minimumWidth), static_cast<int>(SettingsView::minimumHeight));
    resize(minimumSize());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* sidebar = new QWidget;
    sidebarColumn_ = sidebar;
    sidebar->setObjectName("settingsSidebar");
    sidebar->setFixedWidth(static_cast<int>(SettingsView::sidebarWidth));
    sidebar_ = new QVBoxLayout(sidebar);
    sidebar_->setContentsMargins(10, 14, 10, 0);
    sidebar_->setSpacing(4);
    layout->addWidget(sidebar);

    divider_ = new QWidget;
    divider_->setFixedWidth(1);
    layout->addWidget(divider_);
    paintBackgrounds();

    auto* detail = new QWidget;
    detail->setObjectName("settingsDetail");
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail, 1);

    subscription_ = view_->objectWillChange().subscribe([this] { scheduleRefresh(); });
    QCoreApplication::instance()->installEventFilter(this);
}

SettingsViewWidget::~SettingsViewWidget() { subscription_.cancel(); }

QSize SettingsViewWidget::sizeHint() const {
    // At its ideal width, and tall enough that the pages of fixed length, General and About,
    // show whole without scrolling: fonts of other metrics than the ideal size was drawn for
    // make them longer.
    if (!preferredSize_) {
        const int width = static_cast<int>(SettingsView::idealWidth);
        const int detailWidth = width - static_cast<int>(SettingsView::sidebarWidth) - 1;
        int height = static_cast<int>(SettingsView::idealHeight);
        const std::unique_ptr<QScrollArea> general(makeSettingsPane(GeneralSettingsPane(view_->environment()).content()));
        const std::unique_ptr<QWidget> about(makeAboutSettingsPane());
        for (QWidget* page : {static_cast<QWidget*>(general.get()), about.get()}) {
            auto* pane = qobject_cast<QScrollArea*>(page);
            QWidget* body = pane ? pane->widget() : page;
            const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(detailWidth) : body->sizeHint().height();
            height = std::max(height, bodyHeight);
        }
        preferredSize_ = QSize(width, height);
    }
    return *preferredSize_;
}

void SettingsViewWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(appeared_, true)) return;
    view_->appear();
    refresh();
}

bool SettingsViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // The colours were resolved against the old palette: they are resolved again where
        // they stand, so the page keeps whatever the person was typing or searching.
        restyle(this);
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsViewWidget::paintBackgrounds() {
    fillBackground(this, SettingsColors::windowBackground);
    fillBackground(sidebarColumn_, SettingsColors::sidebarBackground);
    fillBackground(divider_, SettingsColors::divider);
}

void SettingsViewWidget::scheduleRefresh() {
    // Observers hear a change before it is stored: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void SettingsViewWidget::refresh() {
    refreshScheduled_ = false;
    // Nothing is built before the first appearance has chosen the page.
    if (!appeared_) return;
    const std::vector<SettingsSidebarRow> rows = view_->sidebarRows();
    // The rows are drawn again: the selected one changes its fill and its symbol's colour.
    while (QLayoutItem* item = sidebar_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    sidebarButtons_.clear();
    for (const SettingsSidebarRow& row : rows) {
        PlainButton* button = sidebarButton(row);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, tab = row.tab] { view_->selectTab(tab); });
        sidebar_->addWidget(button);
        sidebarButtons_.push_back(button);
    }
    sidebar_->addStretch(1);

    const SettingsTab tab = view_->selectedTab().value();
    const SettingsSupportMode mode =
        tab == SettingsTab::support ? view_->supportMode().value() : SettingsSupportMode::overview;
    if (shownPage_ == std::pair{tab, mode}) return;
    shownPage_ = std::pair{tab, mode};
    QWidget* next = makeSettingsPage(tab, view_);
    if (page_) {
        delete detail_->replaceWidget(page_, next);
        page_->hide();
        page_->deleteLater();
    } else {
        detail_->addWidget(next);
    }
    page_ = next;
}

}  // namespace corvaline
