#include "Application/UI/Settings/SettingsPages.h"

#include "Application/UI/Settings/AboutSettingsPaneWidget.h"
#include "Application/UI/Settings/AppCompatibilityPane.h"
#include "Application/UI/Settings/AppCompatibilityPaneWidget.h"
#include "Application/UI/Settings/GeneralSettingsPaneWidget.h"
#include "Application/UI/Settings/PrivacySettingsPane.h"
#include "Application/UI/Settings/PrivacySettingsPaneWidget.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SettingsPageWidgets.h"
#include "Application/UI/Settings/SettingsView.h"
#include "Application/UI/Settings/SupportSettingsPaneWidget.h"

namespace corvaline {

namespace {

// The support page's mode, kept by the view; the page rebuilds when it changes.
SettingsSupportModeBinding supportModeBinding(const std::shared_ptr<SettingsView>& view) {
    std::weak_ptr<SettingsView> weakView = view;
    return {.get =
                [weakView] {
                    auto view = weakView.lock();
                    return view ? view->supportMode().value() : SettingsSupportMode::overview;
                },
            .set =
                [weakView](SettingsSupportMode mode) {
                    if (auto view = weakView.lock()) view->setSupportMode(mode);
                }};
}

}  // namespace

QWidget* makeSettingsPage(SettingsTab tab, const std::shared_ptr<SettingsView>& view, QWidget* parent) {
    switch (tab) {
        case SettingsTab::general: return new GeneralSettingsPaneWidget(view->environment(), parent);
        case SettingsTab::about: return makeAboutSettingsPane(parent);
        case SettingsTab::suggestions: return views::makeSuggestionsSettingsPane(parent);
        case SettingsTab::apps:
            return new AppCompatibilityPaneWidget(std::make_shared<AppCompatibilityPane>(view->appState()), parent);
        case SettingsTab::privacy:
            return new PrivacySettingsPaneWidget(std::make_shared<PrivacySettingsPane>(view->environment().settings), parent);
        case SettingsTab::support:
            return new SupportSettingsPaneWidget(view->appState(), supportModeBinding(view), {}, parent);
    }
    return nullptr;
}

}  // namespace corvaline
