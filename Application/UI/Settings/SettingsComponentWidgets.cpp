#include "Application/UI/Settings/SettingsComponentWidgets.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "Application/UI/Settings/SettingsColors.h"

namespace corvaline::views {

namespace {

constexpr int panePadding = 28;

// Narrows a pane's right padding by the vertical scroll bar's width while the bar is shown.
class ScrollBarPadding final : public QObject {
public:
    ScrollBarPadding(QScrollBar* bar, QScrollArea* pane, QBoxLayout* body) : QObject(bar), bar_(bar), pane_(pane), body_(body) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            // A hidden window hides the bar too; only the pane's own choice counts.
            const int right = bar_->isVisibleTo(pane_) ? std::max(0, panePadding - bar_->sizeHint().width()) : panePadding;
            const QMargins margins = body_->contentsMargins();
            if (margins.right() != right) body_->setContentsMargins(margins.left(), margins.top(), right, margins.bottom());
        }
        return false;
    }

private:
    QScrollBar* bar_;
    QScrollArea* pane_;
    QBoxLayout* body_;
};

QLabel* named(QLabel* label, const char* objectName) {
    label->setObjectName(objectName);
    return label;
}

// A row's title over its subtitle, the column taking the width the row leaves.
QWidget* textColumn(const std::string& title, const std::optional<std::string>& subtitle, int spacing) {
    auto* texts = new QWidget;
    auto* layout = column(texts, spacing);
    layout->addWidget(named(label(title, weightedFont(13.5, QFont::Medium), ViewColor::primary(), true), "settingsRowTitle"));
    if (subtitle) {
        layout->addWidget(
            named(label(*subtitle, styleFont(TextStyle::caption), ViewColor::secondary(), true), "settingsRowSubtitle"));
    }
    return texts;
}

// The icon, texts and spacer shared by information and action rows.
void fillInfoLayout(QHBoxLayout* layout, const std::string& symbol, const ViewColor& tint, const std::string& title,
                    const std::optional<std::string>& subtitle) {
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);
    auto* icon = new SymbolBadge(symbol, 14, tint, 20, ViewColor::clear());
    icon->setObjectName("settingsRowIcon");
    layout->addWidget(icon);
    layout->addWidget(textColumn(title, subtitle, 2), 1);
    layout->addSpacing(12);
}

void addTrailing(QHBoxLayout* layout, const std::optional<SettingsTrailing>& trailing, QWidget* override) {
    QWidget* widget = override;
    if (!widget && trailing) widget = makeSettingsTrailing(*trailing);
    if (widget) layout->addWidget(widget);
}

}  // namespace

QFont weightedFont(double points, QFont::Weight weight) {
    QFont font = systemFont(points);
    font.setWeight(weight);
    return font;
}

QFont weightedStyleFont(TextStyle style, QFont::Weight weight) {
    QFont font = styleFont(style);
    font.setWeight(weight);
    return font;
}

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PlainButton::setFill(std::optional<ViewColor> fill, double radius) {
    fill_ = fill;
    radius_ = radius;
    update();
}

void PlainButton::paintEvent(QPaintEvent*) {
    if (!fill_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolve(*fill_, QApplication::palette()));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

SettingsSwitch::SettingsSwitch(const SettingsToggleRow& toggle, QWidget* parent)
    : QAbstractButton(parent), isOn_(toggle.isOn) {
    setObjectName("settingsSwitch");
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(qtext(toggle.title));
    setAccessibleDescription(qtext(toggle.accessibilityValue()));
    connect(this, &QAbstractButton::clicked, this, [toggle] { toggle.flip(); });
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = QApplication::palette();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(isOn_ ? Qt::NoPen : QPen(resolve(ViewColor::primary(0.15), palette), 1));
    painter.setBrush(isOn_ ? resolve(ViewColor::accent(), palette) : resolve(ViewColor::primary(0.09), palette));
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 3;
    const double x = isOn_ ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(QPen(resolve(ViewColor::primary(0.12), palette), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

QScrollArea* makeSettingsPane(const SettingsPane& pane, const std::vector<QWidget*>& children, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName("settingsPane");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillBackground(scroll->viewport(), SettingsColors::detailBackground);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* bodyLayout = row(body, 0);
    bodyLayout->setContentsMargins(panePadding, 24, panePadding, 30);

    auto* stack = new QWidget;
    stack->setObjectName("settingsPaneColumn");
    stack->setMaximumWidth(static_cast<int>(SettingsPane::maxWidth));
    auto* stackLayout = column(stack, static_cast<int>(SettingsPane::spacing));

    auto* titleBlock = new QWidget;
    auto* titleLayout = column(titleBlock, 5);
    titleLayout->setContentsMargins(0, 2, 0, 0);
    QLabel* title = named(label(pane.title, weightedFont(22, QFont::DemiBold), ViewColor::primary()), "settingsPaneTitle");
    // One line: a long title is cut rather than widening the column.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLayout->addWidget(title);
    titleLayout->addWidget(
        named(label(pane.subtitle, styleFont(TextStyle::callout), ViewColor::secondary(), true), "settingsPaneSubtitle"));
    stackLayout->addWidget(titleBlock);
    for (QWidget* child : children) stackLayout->addWidget(child);
    stackLayout->addStretch(1);

    bodyLayout->addWidget(stack, 1);
    bodyLayout->addStretch(0);
    scroll->setWidget(body);
    // A shown scroll bar stands in the right padding, so the column keeps its width whether the
    // page scrolls or not, and cards are as wide on every page.
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->installEventFilter(new ScrollBarPadding(bar, scroll, bodyLayout));
    return scroll;
}

QScrollArea* makeSettingsPane(const SettingsPaneContent& content, QWidget* parent) {
    std::vector<QWidget*> sections;
    sections.reserve(content.sections.size());
    for (const SettingsSectionContent& section : content.sections) sections.push_back(makeSettingsSection(section));
    return makeSettingsPane(content.pane, sections, parent);
}

QWidget* makeSettingsSection(const SettingsSection& section, const std::vector<QWidget*>& rows, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("settingsSection");
    auto* layout = column(widget, 8);
    layout->addWidget(
        named(label(section.title, weightedFont(13, QFont::DemiBold), ViewColor::primary()), "settingsSectionTitle"));
    layout->addWidget(makeSettingsCard(rows));
    if (section.footer) {
        QLabel* footer = named(label(*section.footer, styleFont(TextStyle::caption), ViewColor::secondary(), true),
                               "settingsSectionFooter");
        footer->setContentsMargins(2, 0, 2, 0);
        layout->addWidget(footer);
    }
    return widget;
}

QWidget* makeSettingsSection(const SettingsSectionContent& content, QWidget* parent) {
    std::vector<QWidget*> rows;
    rows.reserve(content.rows.size());
    for (const SettingsRow& entry : content.rows) rows.push_back(makeSettingsRow(entry));
    return makeSettingsSection(content.section, rows, parent);
}

QWidget* makeSettingsCard(const std::vector<QWidget*>& rows, QWidget* parent) {
    auto* card = new RoundedPanel(8, SettingsColors::cardBackground, SettingsColors::subtleStroke, parent);
    card->setObjectName("settingsCard");
    auto* layout = column(card, 0);
    for (QWidget* entry : rows) layout->addWidget(entry);
    return card;
}

QWidget* makeSettingsCardDivider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setObjectName("settingsCardDivider");
    divider->setFixedHeight(1);
    auto* layout = row(divider, 0);
    layout->setContentsMargins(static_cast<int>(SettingsCardDivider::leadingInset), 0, 0, 0);
    auto* line = new QWidget;
    fillBackground(line, SettingsColors::divider);
    layout->addWidget(line);
    return divider;
}

QWidget* makeSettingsRow(const SettingsRow& entry, QWidget* parent) {
    return std::visit(
        [parent](const auto& value) -> QWidget* {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, SettingsStatusHeader>) return makeSettingsStatusHeader(value, parent);
            if constexpr (std::is_same_v<Case, SettingsToggleRow>) return makeSettingsToggleRow(value, nullptr, parent);
            if constexpr (std::is_same_v<Case, SettingsInfoRow>) return makeSettingsInfoRow(value, nullptr, parent);
            if constexpr (std::is_same_v<Case, SettingsActionRow>) return makeSettingsActionRow(value, parent);
            if constexpr (std::is_same_v<Case, SettingsCardDivider>) return makeSettingsCardDivider(parent);
        },
        entry.value);
}

QWidget* makeSettingsStatusHeader(const SettingsStatusHeader& header, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("settingsStatusHeader");
    auto* layout = row(widget, 14);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* icon = new SymbolBadge(header.systemImage, 15, header.tint, 36, header.circleFill());
    icon->setObjectName("settingsRowIcon");
    layout->addWidget(icon);
    auto* texts = new QWidget;
    auto* textLayout = column(texts, 2);
    textLayout->addWidget(named(label(header.title, weightedFont(14, QFont::DemiBold), ViewColor::primary(), true),
                                "settingsRowTitle"));
    textLayout->addWidget(named(label(header.subtitle, styleFont(TextStyle::caption), ViewColor::secondary(), true),
                                "settingsRowSubtitle"));
    layout->addWidget(texts, 1);
    layout->addSpacing(12);
    if (header.trailingText) {
        const QFont font = weightedStyleFont(TextStyle::callout, QFont::Medium);
        const double height = QFontMetricsF(font).height() + 8;
        auto* capsule = new RoundedPanel(height / 2, SettingsStatusHeader::capsuleFill(), ViewColor::clear());
        capsule->setObjectName("settingsStatusTrailing");
        auto* capsuleLayout = row(capsule, 0);
        capsuleLayout->setContentsMargins(9, 4, 9, 4);
        capsuleLayout->addWidget(named(label(*header.trailingText, font, ViewColor::secondary()), "settingsTrailingText"));
        layout->addWidget(capsule, 0, Qt::AlignVCenter);
    }
    return widget;
}

QWidget* makeSettingsToggleRow(const SettingsToggleRow& toggle, QWidget* trailing, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("settingsToggleRow");
    auto* layout = row(widget, 12);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->addWidget(textColumn(toggle.title, toggle.subtitle, 3), 1);
    layout->addSpacing(12);
    addTrailing(layout, toggle.trailing, trailing);
    layout->addWidget(new SettingsSwitch(toggle));
    return widget;
}

QWidget* makeSettingsInfoRow(const SettingsInfoRow& info, QWidget* trailing, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("settingsInfoRow");
    auto* layout = new QHBoxLayout(widget);
    fillInfoLayout(layout, info.systemImage, info.tint, info.title, info.subtitle);
    addTrailing(layout, info.trailing, trailing);
    return widget;
}

QWidget* makeSettingsActionRow(const SettingsActionRow& action, QWidget* parent) {
    auto* button = new PlainButton(parent);
    button->setObjectName("settingsActionRow");
    button->setAccessibleName(qtext(action.title));
    auto* layout = new QHBoxLayout(button);
    fillInfoLayout(layout, action.systemImage, action.tint, action.title, action.subtitle);
    layout->addWidget(new SymbolBadge(SettingsActionRow::chevronSymbol, 11, ViewColor::tertiary(), 12, ViewColor::clear()));
    QObject::connect(button, &QAbstractButton::clicked, button, [action] { action.activate(); });
    return button;
}

QWidget* makeSettingsBadge(const SettingsBadge& badge, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("settingsBadge");
    auto* layout = row(widget, 5);
    layout->addWidget(new SymbolBadge("", 1, ViewColor::clear(), 6, badge.tint), 0, Qt::AlignVCenter);
    layout->addWidget(named(label(badge.text, weightedStyleFont(TextStyle::caption, QFont::Medium), badge.tint),
                            "settingsBadgeText"));
    return widget;
}

QWidget* makeSettingsTrailing(const SettingsTrailing& trailing, QWidget* parent) {
    if (const auto* badge = std::get_if<SettingsBadge>(&trailing)) return makeSettingsBadge(*badge, parent);
    const auto& text = std::get<SettingsTrailingText>(trailing);
    QLabel* widget = label(text.text, weightedStyleFont(TextStyle::callout, QFont::Medium), ViewColor::secondary(), false, parent);
    return named(widget, "settingsTrailingText");
}

}  // namespace corvaline::views
