#include "Application/UI/Onboarding/OnboardingComponentWidgets.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "Application/UI/ViewWidgets.h"

namespace corvaline::views {

QWidget* makeStepRow(const OnboardingStepRow& stepRow, QWidget* parent) {
    auto* panel = new RoundedPanel(8, stepRow.background(), ViewColor::clear(), parent);
    panel->setObjectName("stepRow");
    auto* layout = row(panel, 10);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->addWidget(new SymbolBadge(stepRow.badgeSymbol(), 12, stepRow.symbolColor(), 28, stepRow.badgeFill()));
    layout->addWidget(label(stepRow.step.title, systemFont(13, stepRow.isTitleSemibold()), stepRow.titleColor()));
    layout->addStretch(1);
    return panel;
}

QWidget* makePage(const OnboardingPage& page, QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* stack = column(body, 26);
    stack->setContentsMargins(34, 36, 34, 30);

    auto* header = new QWidget;
    auto* headerLayout = column(header, 8);
    headerLayout->addWidget(label(page.displayedEyebrow(), styleFont(TextStyle::caption, true), ViewColor::secondary()));
    headerLayout->addWidget(label(page.title, systemFont(30, true), ViewColor::primary(), true));
    QLabel* subtitle = label(page.subtitle, styleFont(TextStyle::callout), ViewColor::secondary(), true);
    headerLayout->addWidget(subtitle);
    stack->addWidget(leading(header, static_cast<int>(OnboardingPage::headerMaxWidth)));
    stack->addWidget(content);
    stack->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

QWidget* makeWelcomeMetric(const WelcomeMetric& metric, QWidget* parent) {
    auto* tile = new RoundedPanel(8, ViewColor::of(ViewColor::Role::controlBackground, 0.84), ViewColor::primary(0.07), parent);
    tile->setFixedSize(146, 132);
    auto* layout = column(tile, 10);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(new SymbolBadge(metric.symbol, 18, metric.tint, 34, metric.circleFill()));
    auto* texts = new QWidget;
    auto* textLayout = column(texts, 3);
    textLayout->addWidget(label(metric.title, systemFont(14, true), ViewColor::primary()));
    textLayout->addWidget(label(metric.subtitle, styleFont(TextStyle::caption), ViewColor::secondary(), true));
    layout->addWidget(texts);
    layout->addStretch(1);
    return tile;
}

QWidget* makePermissionCard(const PermissionCard& card, QWidget* parent) {
    auto* panel = new RoundedPanel(8, ViewColor::of(ViewColor::Role::controlBackground, 0.86), card.border(), parent);
    panel->setObjectName("permissionCard");
    auto* layout = row(panel, 14);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(new SymbolBadge(card.icon, 18, card.iconColor(), 34, card.circleFill()));
    auto* texts = new QWidget;
    auto* textLayout = column(texts, 3);
    textLayout->addWidget(label(card.title, systemFont(15, true), ViewColor::primary()));
    textLayout->addWidget(label(card.description, styleFont(TextStyle::caption), ViewColor::secondary(), true));
    layout->addWidget(texts, 1);
    layout->addSpacing(14);
    if (card.showsButton()) {
        auto* button = new QPushButton(qtext(card.buttonLabel));
        button->setObjectName("permissionButton");
        button->setDefault(false);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [action = card.action] {
            if (action) action();
        });
        layout->addWidget(button);
    } else {
        auto* check = new SymbolBadge(PermissionCard::grantedSymbol, 18, ViewColor::green(), 24, ViewColor::clear());
        check->setObjectName("grantedCheck");
        layout->addWidget(check);
    }
    return leading(panel, 520);
}

QWidget* makeInstructionStep(const InstructionStep& step, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = row(widget, 9);
    auto* number = new RoundedPanel(10, ViewColor::accent(), ViewColor::accent());
    number->setFixedSize(20, 20);
    auto* numberLayout = row(number, 0, Qt::AlignCenter);
    QLabel* digits = label(step.numberText(), styleFont(TextStyle::caption2, false, true), ViewColor::white());
    digits->setAlignment(Qt::AlignCenter);
    numberLayout->addWidget(digits);
    layout->addWidget(number);
    layout->addWidget(label(step.text, styleFont(TextStyle::caption), ViewColor::primary()));
    layout->addStretch(1);
    return widget;
}

QWidget* makeChatBubble(const ChatBubble& bubble, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = row(widget, 10);
    auto* avatar = new RoundedPanel(13, ViewColor::accent(), ViewColor::accent());
    avatar->setFixedSize(26, 26);
    auto* avatarLayout = row(avatar, 0, Qt::AlignCenter);
    QLabel* initial = label(bubble.avatarText(), styleFont(TextStyle::caption, false, true), ViewColor::white());
    initial->setObjectName("avatar");
    initial->setAlignment(Qt::AlignCenter);
    avatarLayout->addWidget(initial);
    layout->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* textLayout = column(texts, 3);
    textLayout->addWidget(label(bubble.sender, styleFont(TextStyle::caption, true), ViewColor::secondary()));
    textLayout->addWidget(label(bubble.message, styleFont(TextStyle::callout), ViewColor::primary(), true));
    layout->addWidget(texts, 1);
    return widget;
}

QWidget* makeDemoChecklistRow(const DemoChecklistRow& checklistRow, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = row(widget, 10);
    layout->addWidget(new SymbolBadge(checklistRow.symbol(), 15, checklistRow.symbolColor(), 20, ViewColor::clear()));
    auto* keyCap = new RoundedPanel(5, checklistRow.keyCapFill(), ViewColor::clear());
    keyCap->setMinimumWidth(42);
    auto* keyLayout = row(keyCap, 0, Qt::AlignCenter);
    keyLayout->setContentsMargins(7, 4, 7, 4);
    keyLayout->addWidget(label(checklistRow.keyLabel, styleFont(TextStyle::caption, true), ViewColor::primary()));
    layout->addWidget(keyCap);
    layout->addWidget(label(checklistRow.description, styleFont(TextStyle::caption), ViewColor::secondary()));
    layout->addStretch(1);
    return widget;
}

QWidget* makeReadyRow(const ReadyRow& readyRow, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = row(widget, 6);
    const QFont font = styleFont(TextStyle::callout);
    layout->addWidget(new SymbolBadge(readyRow.symbol, 13, readyRow.color(), 18, ViewColor::clear()));
    layout->addWidget(label(readyRow.text, font, readyRow.color()));
    layout->addStretch(1);
    return widget;
}

QWidget* makeInlineStatus(const OnboardingInlineStatus& status, QWidget* parent) {
    auto* panel = new RoundedPanel(8, status.background(), status.border(), parent);
    panel->setObjectName("inlineStatus");
    auto* layout = row(panel, 8);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new SymbolBadge(status.symbol, 13, status.tint, 16, ViewColor::clear()), 0, Qt::AlignTop);
    QLabel* text = label(status.text, styleFont(TextStyle::caption), ViewColor::primary(), true);
    text->setObjectName("inlineStatusText");
    layout->addWidget(text, 1);
    return panel;
}

}  // namespace corvaline::views
