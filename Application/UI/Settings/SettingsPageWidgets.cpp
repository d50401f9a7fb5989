#include "Application/UI/Settings/SettingsPageWidgets.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "Application/UI/Settings/SettingsColors.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SuggestionsSettingsPane.h"
#include "Application/UI/SymbolImage.h"
#include "Application/UI/ViewWidgets.h"

namespace corvaline::views {

namespace {

// The key's label on a rounded key-cap, at least the key's minimum width.
QWidget* keyCapBadge(const SuggestionsSettingsPane::KeyCap& keyCap) {
    auto* badge = new RoundedPanel(6, SettingsColors::elevatedCardBackground, SettingsColors::subtleStroke);
    badge->setObjectName("keyCapBadge");
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(8, 4, 8, 4);
    QFont font = weightedFont(12, QFont::Medium);
    QLabel* text = label(keyCap.label, font, ViewColor::primary());
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    badge->setMinimumWidth(static_cast<int>(keyCap.minimumWidth));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QWidget* shortcutRow(const SuggestionsSettingsPane::ShortcutRow& shortcut) {
    auto* row = new QWidget;
    row->setObjectName("shortcutRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);
    layout->addWidget(keyCapBadge(shortcut.keyCap));
    QLabel* description = label(shortcut.description, weightedFont(13.5, QFont::Medium), ViewColor::primary());
    description->setObjectName("shortcutDescription");
    layout->addWidget(description);
    layout->addStretch(1);
    return row;
}

}  // namespace

QPushButton* symbolButton(std::string_view symbol, std::string_view title, QWidget* parent) {
    auto* button = new QPushButton(qtext(SymbolImage::glyph(symbol)) + " " + qtext(title), parent);
    button->setAccessibleName(qtext(title));
    return button;
}

QScrollArea* makeSuggestionsSettingsPane(QWidget* parent) {
    std::vector<QWidget*> shortcuts;
    for (const SuggestionsSettingsPane::ShortcutRow& shortcut : SuggestionsSettingsPane::shortcutRows()) {
        if (!shortcuts.empty()) shortcuts.push_back(makeSettingsCardDivider());
        shortcuts.push_back(shortcutRow(shortcut));
    }
    QScrollArea* page = makeSettingsPane(SuggestionsSettingsPane::pane(),
                                         {makeSettingsSection(SuggestionsSettingsPane::shortcutsSection(), shortcuts),
                                          makeSettingsSection(SuggestionsSettingsPane::behaviourSection())},
                                         parent);
    page->setObjectName("suggestionsSettingsPage");
    return page;
}

}  // namespace corvaline::views
