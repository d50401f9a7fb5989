#include "Application/UI/Settings/AboutSettingsPaneWidget.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "Application/UI/Settings/AboutSettingsPane.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"

namespace corvaline {

using namespace views;

namespace {

QWidget* identityCard() {
    auto* widget = new QWidget;
    widget->setObjectName("aboutIdentity");
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    QWidget* icon = applicationIcon(72, 16);
    icon->setObjectName("aboutApplicationIcon");
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QFont nameFont = systemFont(28);
    nameFont.setWeight(QFont::Bold);
    for (QLabel* line : {label(AboutSettingsPane::productName, nameFont, ViewColor::primary()),
                         label(AboutSettingsPane::tagline(), styleFont(TextStyle::subheadline), ViewColor::secondary(), true)}) {
        line->setAlignment(Qt::AlignHCenter);
        layout->addWidget(line);
    }
    layout->addSpacing(2);
    QLabel* description = label(AboutSettingsPane::description, styleFont(TextStyle::callout), ViewColor::secondary(), true);
    description->setObjectName("aboutDescription");
    description->setAlignment(Qt::AlignHCenter);
    layout->addWidget(description);
    return widget;
}

QWidget* linkRow(const AboutSettingsPane::LinkRow& link) {
    auto* button = new PlainButton;
    button->setObjectName("aboutLinkRow");
    button->setAccessibleName(qtext(link.name));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);
    layout->addWidget(new SymbolBadge("link", 14, ViewColor::blue(), 20, ViewColor::clear()));
    layout->addWidget(label(link.name, weightedFont(13.5, QFont::Medium), ViewColor::primary()));
    layout->addStretch(1);
    layout->addWidget(new SymbolBadge("arrow.up.right", 11, ViewColor::secondary(), 12, ViewColor::clear()));
    QObject::connect(button, &QAbstractButton::clicked, button, [link] { AboutSettingsPane::open(link); });
    return button;
}

}  // namespace

QWidget* makeAboutSettingsPane(QWidget* parent) {
    std::vector<QWidget*> links;
    for (const AboutSettingsPane::LinkRow& link : AboutSettingsPane::legalLinks()) {
        if (!links.empty()) links.push_back(makeSettingsCardDivider());
        links.push_back(linkRow(link));
    }
    auto* rights = label(AboutSettingsPane::rightsLine(), styleFont(TextStyle::caption), ViewColor::secondary(), true);
    rights->setObjectName("aboutRightsLine");
    rights->setAlignment(Qt::AlignHCenter);
    rights->setContentsMargins(0, 2, 0, 0);
    QWidget* page = makeSettingsPane(
        AboutSettingsPane::pane(),
        {
            makeSettingsSection({.title = std::string(AboutSettingsPane::productName), .footer = std::nullopt}, {identityCard()}),
            makeSettingsSection({.title = "Version", .footer = std::nullopt}, {makeSettingsInfoRow(AboutSettingsPane::versionRow())}),
            makeSettingsSection({.title = "Legal", .footer = std::nullopt}, links),
            rights,
        },
        parent);
    page->setObjectName("aboutSettingsPage");
    return page;
}

}  // namespace corvaline
