#include "Application/UI/Settings/AppCompatibilityPaneWidget.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>

#include "Application/UI/Settings/AppCompatibilityPane.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SettingsPageWidgets.h"
#include "Application/UI/SymbolImage.h"

namespace corvaline {

namespace {

using namespace views;

// A symbol's glyph turned about its centre (the row's chevron).
class TurnedGlyph final : public QWidget {
public:
    TurnedGlyph(std::string_view symbol, double points, ViewColor color, double degrees)
        : glyph_(qtext(SymbolImage::glyph(symbol))), color_(color), degrees_(degrees) {
        font_ = QFont(qtext(SymbolImage::fontFamily));
        font_.setPixelSize(static_cast<int>(std::lround(points)));
        font_.setWeight(QFont::DemiBold);
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(degrees_);
        painter.setPen(resolve(color_, QApplication::palette()));
        painter.setFont(font_);
        painter.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter, glyph_);
    }

private:
    QString glyph_;
    QFont font_;
    ViewColor color_;
    double degrees_;
};

// The host application's icon, filling its 28-point frame: a rounded tile with the host's
// initial, since the desktop's icons are names rather than images.
class HostIconTile final : public QWidget {
public:
    HostIconTile(const std::string& iconName, const std::string& hostName)
        : initial_(qtext(hostName).left(1).toUpper()) {
        setFixedSize(28, 28);
        setObjectName("hostIcon");
        setAccessibleName(qtext(iconName));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = QApplication::palette();
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolve(ViewColor::accent(0.85), palette));
        painter.drawRoundedRect(QRectF(rect()), 6.5, 6.5);
        painter.setPen(QColor(255, 255, 255));
        painter.setFont(weightedFont(14, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QString initial_;
};

QWidget* rowIcon(const AppCompatibilityRowEntry& entry) {
    if (entry.row.hostIcon) return new HostIconTile(*entry.row.hostIcon, entry.row.hostDisplayName);
    auto* symbol =
        new SymbolBadge(AppCompatibilityRowEntry::missingIconSymbol, 18, ViewColor::secondary(), 28, ViewColor::clear());
    symbol->setObjectName("missingHostIcon");
    return symbol;
}

}  // namespace

AppCompatibilityPaneWidget::AppCompatibilityPaneWidget(std::shared_ptr<AppCompatibilityPane> pane, QWidget* parent)
    : QWidget(parent), pane_(std::move(pane)) {
    setObjectName("appsSettingsPage");
    auto* search = new QWidget;
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->setContentsMargins(14, 11, 14, 11);
    searchField_ = new QLineEdit;
    searchField_->setObjectName("appSearchField");
    searchField_->setPlaceholderText(qtext(AppCompatibilityPane::searchPlaceholder));
    searchField_->setText(qtext(pane_->searchText()));
    searchLayout->addWidget(searchField_);
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { pane_->setSearchText(text.toStdString()); });

    auto* listHost = new QWidget;
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);

    QScrollArea* page = makeSettingsPane(
        {.title = std::string(AppCompatibilityPane::title), .subtitle = std::string(AppCompatibilityPane::subtitle)},
        {makeSettingsSection({.title = std::string(AppCompatibilityPane::searchSectionTitle), .footer = std::nullopt},
                             {search}),
         makeSettingsSection({.title = std::string(AppCompatibilityPane::listSectionTitle),
                              .footer = std::string(AppCompatibilityPane::listSectionFooter)},
                             {listHost})});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    subscription_ = pane_->objectWillChange().subscribe([this] { scheduleRefresh(); });
    refresh();
}

AppCompatibilityPaneWidget::~AppCompatibilityPaneWidget() { subscription_.cancel(); }

QAbstractButton* AppCompatibilityPaneWidget::rowButton(std::string_view id) const {
    for (const auto& [rowID, button] : rowButtons_) {
        if (rowID == id) return button;
    }
    return nullptr;
}

void AppCompatibilityPaneWidget::scheduleRefresh() {
    // The pane announces before it changes: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void AppCompatibilityPaneWidget::refresh() {
    refreshScheduled_ = false;
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    rowButtons_.clear();
    reportButton_ = nullptr;
    emptyListLabel_ = nullptr;

    if (std::optional<std::string_view> message = pane_->emptyListMessage()) {
        emptyListLabel_ = label(*message, styleFont(TextStyle::callout), ViewColor::secondary(), true);
        emptyListLabel_->setObjectName("emptyListLabel");
        emptyListLabel_->setContentsMargins(14, 14, 14, 14);
        list_->addWidget(emptyListLabel_);
        return;
    }

    const std::vector<AppCompatibilityRowEntry> entries = pane_->entries();
    const std::optional<std::string> previouslyExpanded = std::exchange(shownExpandedID_, pane_->model().expandedProfileID());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AppCompatibilityRowEntry& entry = entries[i];
        auto* entryWidget = new QWidget;
        entryWidget->setObjectName("appEntry");
        auto* entryLayout = new QVBoxLayout(entryWidget);
        entryLayout->setContentsMargins(0, 0, 0, 0);
        entryLayout->setSpacing(0);

        auto* button = new PlainButton;
        button->setObjectName("appRowButton");
        button->setAccessibleName(qtext(entry.row.displayName));
        button->setAccessibleDescription(qtext(entry.accessibilityValue()));
        auto* rowLayout = new QHBoxLayout(button);
        rowLayout->setContentsMargins(14, 11, 14, 11);
        rowLayout->setSpacing(12);
        rowLayout->addWidget(rowIcon(entry));
        auto* texts = new QWidget;
        auto* textLayout = new QVBoxLayout(texts);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->setSpacing(2);
        textLayout->addWidget(label(entry.row.displayName, weightedFont(13.5, QFont::Medium), ViewColor::primary()));
        QLabel* bundle = label(entry.row.hostBundleId, styleFont(TextStyle::caption), ViewColor::secondary());
        bundle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        textLayout->addWidget(bundle);
        rowLayout->addWidget(texts, 1);
        rowLayout->addSpacing(12);
        rowLayout->addWidget(makeSettingsBadge(
            {.text = std::string(AppCompatibilityRowEntry::badgeText), .tint = entry.badgeTint()}));
        rowLayout->addWidget(new TurnedGlyph(AppCompatibilityRowEntry::chevronSymbol, 10, ViewColor::tertiary(),
                                             entry.chevronRotationDegrees()));
        const std::string id = entry.row.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { pane_->toggle(id); });
        entryLayout->addWidget(button);
        rowButtons_.emplace_back(id, button);

        if (std::optional<std::string> detail = entry.detailText()) {
            auto* detailWidget = new QWidget;
            detailWidget->setObjectName("appDetail");
            auto* detailLayout = new QVBoxLayout(detailWidget);
            detailLayout->setContentsMargins(54, 0, 14, 12);
            detailLayout->setSpacing(9);
            QLabel* text = label(*detail, styleFont(TextStyle::callout), ViewColor::secondary(), true);
            text->setObjectName("appDetailText");
            detailLayout->addWidget(text);
            reportButton_ = symbolButton(AppCompatibilityRowEntry::reportButtonSymbol,
                                         AppCompatibilityRowEntry::reportButtonTitle);
            reportButton_->setFont(styleFont(TextStyle::caption));
            connect(reportButton_, &QPushButton::clicked, this, [this, id] { pane_->reportIssue(id); });
            detailLayout->addWidget(reportButton_, 0, Qt::AlignLeft);
            entryLayout->addWidget(detailWidget);
            // A row that just opened fades its detail in; a rebuild for the search does not.
            if (previouslyExpanded != id && animationsEnabled()) {
                auto* effect = new QGraphicsOpacityEffect(detailWidget);
                detailWidget->setGraphicsEffect(effect);
                auto* fade = new QPropertyAnimation(effect, "opacity", detailWidget);
                fade->setDuration(static_cast<int>(AppCompatibilityPane::expansionAnimationSeconds * 1000));
                fade->setEasingCurve(QEasingCurve::InOutQuad);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                connect(fade, &QPropertyAnimation::finished, detailWidget, [detailWidget] { detailWidget->setGraphicsEffect(nullptr); });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
        list_->addWidget(entryWidget);
        if (i + 1 < entries.size()) list_->addWidget(makeSettingsCardDivider());
    }
}

}  // namespace corvaline
