#include "Application/UI/MenuBar/MenuBarViewWidget.h"

#include <algorithm>
#include <utility>

#include <QtCore/QMetaObject>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "Application/UI/MenuBar/MenuBarPopoverContent.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/ViewWidgets.h"
#include "Platform/Desktop/Popover.h"

namespace corvaline {

using namespace views;

namespace {

QFont mediumFont(double points) {
    QFont font = systemFont(points);
    font.setWeight(QFont::Medium);
    return font;
}

QLabel* oneLine(QLabel* label) {
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, resolve(ViewColor::of(ViewColor::Role::separator, 0.5), QApplication::palette()));
    line->setPalette(palette);
    return line;
}

QWidget* badge(const MenuBarBadge& badge) {
    QLabel* text = label(badge.title, systemFont(11, true), badge.color);
    text->setObjectName("menuBarBadge");
    const QSize hint = text->sizeHint();
    auto* capsule = new RoundedPanel((hint.height() + 8) / 2.0, badge.color.withOpacity(0.12), ViewColor::clear());
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(text);
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return capsule;
}

QWidget* header(const MenuBarContent& content) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 15, 16, 13);
    layout->setSpacing(12);
    layout->addWidget(applicationIcon(34, 8), 0, Qt::AlignVCenter);
    QLabel* title = oneLine(label(content.title, systemFont(13.5, true), ViewColor::primary()));
    title->setObjectName("menuBarTitle");
    layout->addWidget(title, 1, Qt::AlignVCenter);
    layout->addSpacing(10);
    layout->addWidget(badge(content.badge), 0, Qt::AlignVCenter);
    return row;
}

// A row of the button's label: the icon in a 16-point column, the title, then free space.
QHBoxLayout* labelRow(QWidget* parent, const std::string& systemImage, double iconPoints, ViewColor iconColor) {
    auto* layout = new QHBoxLayout(parent);
    layout->setSpacing(10);
    auto* icon = new SymbolBadge(systemImage, iconPoints, iconColor, 16, ViewColor::clear());
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    return layout;
}

QAbstractButton* makePrimaryButton(const MenuBarPrimaryButton& primary) {
    auto* button = new PlainButton;
    button->setObjectName("menuBarPrimaryButton");
    button->setAccessibleName(qtext(primary.title));
    auto* outer = new QVBoxLayout(button);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new RoundedPanel(10, ViewColor::of(ViewColor::Role::controlBackground, 0.82), ViewColor::primary(0.08));
    outer->addWidget(card);
    QHBoxLayout* layout = labelRow(card, primary.systemImage, 12, ViewColor::primary());
    layout->setContentsMargins(12, 11, 12, 11);
    layout->addWidget(oneLine(label(primary.title, systemFont(13, true), ViewColor::primary())), 1);
    QObject::connect(button, &QAbstractButton::clicked, [action = primary.action] {
        if (action) action();
    });
    return button;
}

QWidget* notice(const MenuBarNotice& notice) {
    auto* card = new RoundedPanel(10, ViewColor::of(ViewColor::Role::controlBackground, 0.58), ViewColor::primary(0.06));
    card->setObjectName("menuBarNotice");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(5);
    layout->addWidget(label(notice.title, mediumFont(12), ViewColor::primary(0.92)));
    if (!notice.detail.empty()) layout->addWidget(label(notice.detail, systemFont(11.5), ViewColor::secondary(), true));
    return card;
}

QWidget* statsValue(const MenuBarStatsValue& value) {
    auto* cell = new RoundedPanel(7, ViewColor::primary(0.045), ViewColor::clear());
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(7, 5, 7, 5);
    layout->setSpacing(1);
    QFont digits = systemFont(11.5, true);
    digits.setStyleHint(QFont::AnyStyle);
    QLabel* shown = oneLine(label(value.value, digits, value.tint));
    shown->setObjectName("menuBarStatsValue");
    layout->addWidget(shown);
    layout->addWidget(oneLine(label(value.label, mediumFont(9.5), ViewColor::secondary())));
    return cell;
}

QWidget* statsRow(const MenuBarStatsRow& row) {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* title = label(row.title, mediumFont(10.5), ViewColor::secondary());
    title->setFixedWidth(50);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    for (const MenuBarStatsValue& value : row.values()) layout->addWidget(statsValue(value), 1);
    return widget;
}

QWidget* productivityPanel(const std::vector<MenuBarStatsRow>& rows) {
    auto* card = new RoundedPanel(10, ViewColor::of(ViewColor::Role::controlBackground, 0.58), ViewColor::yellow(0.18));
    card->setObjectName("menuBarProductivity");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(9);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new SymbolBadge("sparkles", 10.5, ViewColor::yellow(), 14, ViewColor::clear()));
    heading->addWidget(label(MenuBarView::productivityHeading, mediumFont(12), ViewColor::primary(0.92)));
    heading->addStretch(1);
    layout->addLayout(heading);
    auto* table = new QVBoxLayout;
    table->setSpacing(7);
    for (const MenuBarStatsRow& row : rows) table->addWidget(statsRow(row));
    layout->addLayout(table);
    return card;
}

QAbstractButton* commandRow(const MenuBarCommandRow& row) {
    auto* button = new PlainButton;
    button->setObjectName("menuBarCommand");
    button->setAccessibleName(qtext(row.title));
    QHBoxLayout* layout = labelRow(button, row.systemImage, 12.5, ViewColor::secondary());
    layout->setContentsMargins(10, 8, 10, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(oneLine(label(row.title, mediumFont(12.5), ViewColor::primary())));
    texts->addWidget(oneLine(label(row.subtitle, systemFont(11), ViewColor::secondary())));
    layout->addLayout(texts, 1);
    QObject::connect(button, &QAbstractButton::clicked, [action = row.action] {
        if (action) action();
    });
    return button;
}

}  // namespace

MenuBarViewWidget::MenuBarViewWidget(MenuBarView view, QWidget* parent) : QWidget(parent), view_(std::move(view)) {
    setObjectName("menuBarView");
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(static_cast<int>(MenuBarView::width));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, resolve(ViewColor::of(ViewColor::Role::windowBackground), QApplication::palette()));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const char* key : {"Ctrl+,", "Ctrl+Q"}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, key] { runShortcut(key); });
    }
    view_.appear();
    subscription_ = view_.observe([this] { scheduleRefresh(); });
    refresh();
}

MenuBarViewWidget::~MenuBarViewWidget() { subscription_.cancel(); }

void MenuBarViewWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keys typed while the popover is up come here, also when no row has the focus.
    setFocus(Qt::PopupFocusReason);
}

void MenuBarViewWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (view_.dismissMenu) {
            auto dismiss = view_.dismissMenu;
            dismiss();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarViewWidget::scheduleRefresh() {
    // Observers hear a change before it is stored: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void MenuBarViewWidget::runShortcut(const char* shortcut) {
    for (const MenuBarCommandRow& row : content_.commands) {
        if (row.shortcut == shortcut && row.action) {
            // A copy: the action may rebuild this content.
            auto action = row.action;
            action();
            return;
        }
    }
}

void MenuBarViewWidget::refresh() {
    refreshScheduled_ = false;
    MenuBarView::Inputs inputs = view_.inputs();
    if (shown_ && inputs == shownInputs_) return;
    shownInputs_ = std::move(inputs);
    content_ = view_.content();

    auto* next = new QWidget;
    auto* column = new QVBoxLayout(next);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(content_));
    column->addWidget(divider());
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(12, 12, 12, 12);
    middle->setSpacing(12);
    primaryButton_ = makePrimaryButton(content_.primaryButton);
    middle->addWidget(primaryButton_);
    if (content_.notice) middle->addWidget(notice(*content_.notice));
    if (!content_.statistics.empty()) middle->addWidget(productivityPanel(content_.statistics));
    column->addLayout(middle);
    column->addWidget(divider());
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    footer->setSpacing(2);
    commandButtons_.clear();
    for (const MenuBarCommandRow& row : content_.commands) {
        commandButtons_.push_back(commandRow(row));
        footer->addWidget(commandButtons_.back());
    }
    column->addLayout(footer);

    if (shown_) {
        delete layout()->replaceWidget(shown_, next);
        shown_->hide();
        // Later: a click handler of the old content may be what changed it.
        shown_->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    shown_ = next;
    adjustSize();
}

MenuBarViewWidget* menuBarPopoverContent(const desktop::Popover& popover) {
    return dynamic_cast<MenuBarViewWidget*>(popover.content());
}

void setMenuBarPopoverContent(desktop::Popover& popover, MenuBarView view) {
    auto* content = new MenuBarViewWidget(std::move(view));
    const QSize fitting = content->sizeHint();
    popover.setContent(content);
    popover.setContentSize({std::max(double(fitting.width()), desktop::Popover::minimumWidth),
                            std::max(double(fitting.height()), 1.0)});
}

}  // namespace corvaline
