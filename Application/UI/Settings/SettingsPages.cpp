#include "Application/UI/Settings/SettingsPages.h"

#include "Application/UI/Settings/AboutSettingsPaneWidget.h"
#include "Application/UI/Settings/GeneralSettingsPaneWidget.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SettingsView.h"

namespace corvaline {

namespace {

// A page that is not built yet: its title block only.
QWidget* placeholderPage(SettingsTab tab, QWidget* parent) {
    QWidget* page = views::makeSettingsPane({.title = std::string(title(tab)), .subtitle = "Coming soon."}, {}, parent);
    page->setObjectName("settingsPlaceholderPage");
    return page;
}

}  // namespace

QWidget* makeSettingsPage(SettingsTab tab, const std::shared_ptr<SettingsView>& view, QWidget* parent) {
    switch (tab) {
        case SettingsTab::general: return new GeneralSettingsPaneWidget(view->environment(), parent);
        case SettingsTab::about: return makeAboutSettingsPane(parent);
        case SettingsTab::suggestions:
        case SettingsTab::apps:
        case SettingsTab::privacy:
        case SettingsTab::support: return placeholderPage(tab, parent);
    }
    return placeholderPage(tab, parent);
}

}  // namespace corvaline
