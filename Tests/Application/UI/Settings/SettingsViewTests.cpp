#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include "Application/UI/Settings/SettingsColors.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/SymbolImage.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include <optional>

#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Destination = AppState::SettingsDestination;

SupportReportDraft draft(std::string appName) {
    SupportReportDraft result;
    result.appName = std::move(appName);
    return result;
}

class SettingsViewTest : public SettingsTest {
protected:
    std::pair<SettingsTab, SettingsSupportMode> shown(const SettingsView& view) const {
        return {view.selectedTab().value(), view.supportMode().value()};
    }
    static constexpr std::pair<SettingsTab, SettingsSupportMode> general{SettingsTab::general, SettingsSupportMode::overview};
    static constexpr std::pair<SettingsTab, SettingsSupportMode> reportForm{SettingsTab::support,
                                                                            SettingsSupportMode::reportIssue};
};

TEST_F(SettingsViewTest, TabsInSidebarOrderWithTheirRawValuesTitlesAndSymbols) {
    std::vector<std::string> raw;
    for (SettingsTab tab : allSettingsTabs) {
        raw.emplace_back(rawValue(tab));
        EXPECT_EQ(settingsTab(rawValue(tab)), tab);
        EXPECT_FALSE(SymbolImage::glyph(symbol(tab)).empty()) << symbol(tab);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"general", "suggestions", "apps", "privacy", "support", "about"}));
    EXPECT_EQ(title(SettingsTab::apps), "Apps");
    EXPECT_EQ(symbol(SettingsTab::support), "questionmark.bubble");
    for (std::string_view other : {"Support", "", "general ", "settings"}) EXPECT_EQ(settingsTab(other), std::nullopt) << other;
}

TEST_F(SettingsViewTest, TheSidebarHighlightsExactlyTheShownPage) {
    auto view = makeView();
    view->selectTab(SettingsTab::privacy);
    const std::vector<SettingsSidebarRow> rows = view->sidebarRows();
    ASSERT_EQ(rows.size(), 6u);
    int selected = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tab, allSettingsTabs[i]);
        selected += rows[i].isSelected;
    }
    EXPECT_EQ(selected, 1);
    const SettingsSidebarRow& privacy = rows[3];
    EXPECT_TRUE(privacy.isSelected);
    EXPECT_EQ(privacy.background(), SettingsColors::sidebarSelection);
    EXPECT_EQ(privacy.symbolColor(), ViewColor::primary());
    EXPECT_EQ(privacy.accessibilityValue(), "Selected");
    EXPECT_EQ(privacy.accessibilityHint(), "Shows Privacy settings");
    EXPECT_EQ(rows[0].background(), std::nullopt);
    EXPECT_EQ(rows[0].symbolColor(), ViewColor::secondary());
    EXPECT_EQ(rows[0].accessibilityValue(), "");
}

TEST_F(SettingsViewTest, ADestinationSetBeforeOpeningIsHonouredAndCleared) {
    appState->setPendingSettingsDestination(Destination::reportIssue);
    auto view = makeView();
    EXPECT_EQ(shown(*view), general) << "nothing happens before the view appears";
    view->appear();
    EXPECT_EQ(shown(*view), reportForm);
    EXPECT_EQ(appState->pendingSettingsDestination().value(), std::nullopt);

    // A window closed on the privacy page opens again at the general page...
    view->selectTab(SettingsTab::privacy);
    view.reset();
    auto reopened = makeView();
    reopened->appear();
    EXPECT_EQ(shown(*reopened), general);
    // ...or at the report form when that is requested again.
    appState->setPendingSettingsDestination(Destination::reportIssue);
    auto again = makeView();
    again->appear();
    EXPECT_EQ(shown(*again), reportForm);
}

TEST_F(SettingsViewTest, DestinationsWhileOpenSwitchThePageOneTurnLater) {
    auto view = makeView();
    view->appear();
    view->selectTab(SettingsTab::about);

    appState->setPendingSettingsDestination(Destination::reportIssue);
    executor.runUntilIdle();
    EXPECT_EQ(shown(*view), reportForm);
    EXPECT_EQ(appState->pendingSettingsDestination().value(), std::nullopt) << "cleared after it was stored";

    // The same request again, after the user went elsewhere.
    view->selectTab(SettingsTab::apps);
    appState->setPendingSettingsDestination(Destination::reportIssue);
    executor.runUntilIdle();
    EXPECT_EQ(shown(*view), reportForm);

    // General leaves the report form; the support page then opens at its overview.
    appState->setPendingSettingsDestination(Destination::general);
    executor.runUntilIdle();
    EXPECT_EQ(shown(*view), general);
    EXPECT_EQ(appState->pendingSettingsDestination().value(), std::nullopt);
    view->selectTab(SettingsTab::support);
    EXPECT_EQ(shown(*view), (std::pair{SettingsTab::support, SettingsSupportMode::overview}));
}

TEST_F(SettingsViewTest, ADraftOpensTheReportFormAndStaysForTheFormToTake) {
    auto view = makeView();
    view->appear();
    view->selectTab(SettingsTab::about);
    appState->setPendingReportData(draft("Gmail in Safari"));
    executor.runUntilIdle();
    EXPECT_EQ(shown(*view), reportForm);
    ASSERT_TRUE(appState->pendingReportData().value().has_value());
    EXPECT_EQ(appState->pendingReportData().value()->appName, "Gmail in Safari");

    // The form takes it; the draft going back to none changes nothing.
    view->setSupportMode(SettingsSupportMode::overview);
    appState->setPendingReportData(std::nullopt);
    executor.runUntilIdle();
    EXPECT_EQ(shown(*view), (std::pair{SettingsTab::support, SettingsSupportMode::overview}));

    // A draft stored before the window opened is honoured at its first appearance.
    appState->setPendingReportData(draft("Codex"));
    auto opened = makeView();
    opened->appear();
    EXPECT_EQ(shown(*opened), reportForm);
}

TEST_F(SettingsViewTest, AnySidebarClickReturnsTheSupportPageToItsOverview) {
    auto view = makeView();
    view->appear();
    view->applyDestination(Destination::reportIssue);
    ASSERT_EQ(shown(*view), reportForm);
    view->selectTab(SettingsTab::support);
    EXPECT_EQ(shown(*view), (std::pair{SettingsTab::support, SettingsSupportMode::overview}));
}

TEST_F(SettingsViewTest, TheWindowBuildsEachPageAndSwitchesOnSidebarClicks) {
    SettingsViewWidget& shownWindow = window();
    EXPECT_EQ(shownWindow.windowTitle(), "Corvaline Settings");
    EXPECT_EQ(shownWindow.minimumSize(), QSize(720, 540));
    shownWindow.resize(200, 100);
    EXPECT_EQ(shownWindow.size(), QSize(720, 540)) << "never smaller than its minimum";
    ASSERT_EQ(shownWindow.sidebarButtons().size(), 6u);
    EXPECT_EQ(shownWindow.findChild<QWidget*>("settingsSidebar")->width(), 204);
    EXPECT_EQ(shownWindow.pageWidget()->objectName(), "generalSettingsPage");

    const std::vector<QString> pages{"generalSettingsPage", "suggestionsSettingsPage", "appsSettingsPage",
                                     "privacySettingsPage", "supportSettingsPage", "aboutSettingsPage"};
    for (size_t i = 0; i < pages.size(); ++i) {
        shownWindow.sidebarButtons()[i]->click();
        settle();
        EXPECT_EQ(shownWindow.pageWidget()->objectName(), pages[i]) << i;
        EXPECT_EQ(shownWindow.view()->selectedTab().value(), allSettingsTabs[i]);
        int filled = 0;
        for (views::PlainButton* button : shownWindow.sidebarButtons()) filled += button->fill().has_value();
        EXPECT_EQ(filled, 1);
        EXPECT_TRUE(shownWindow.sidebarButtons()[i]->fill().has_value());
    }

    // The support page is built again when its mode changes; a new page each visit.
    shownWindow.sidebarButtons()[4]->click();
    settle();
    QWidget* overview = shownWindow.pageWidget();
    appState->setPendingSettingsDestination(Destination::reportIssue);
    settle();
    EXPECT_NE(shownWindow.pageWidget(), overview);
    EXPECT_EQ(shownWindow.view()->supportMode().value(), SettingsSupportMode::reportIssue);
}

TEST_F(SettingsViewTest, TheWindowHonoursADestinationAtItsFirstShowing) {
    appState->setPendingSettingsDestination(Destination::general);
    appState->setPendingReportData(draft("Notes"));
    SettingsViewWidget& shownWindow = window();
    EXPECT_EQ(shownWindow.view()->selectedTab().value(), SettingsTab::support);
    EXPECT_EQ(shownWindow.view()->supportMode().value(), SettingsSupportMode::reportIssue);
    EXPECT_TRUE(shownWindow.sidebarButtons()[4]->fill().has_value());
    EXPECT_NE(shownWindow.pageWidget()->objectName(), "generalSettingsPage") << "opened on the report form, not on General";
}

// A palette of the other appearance for one test; the application's own comes back after it.
struct DarkAppearance {
    QPalette original = QApplication::palette();
    DarkAppearance() {
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
        dark.setColor(QPalette::Base, QColor(20, 20, 20));
        QApplication::setPalette(dark);
    }
    ~DarkAppearance() { QApplication::setPalette(original); }
};

TEST_F(SettingsViewTest, ANewAppearanceRestylesThePageWhereItStands) {
    SettingsViewWidget& shownWindow = window();
    QWidget* page = shownWindow.pageWidget();
    std::optional<DarkAppearance> dark;
    dark.emplace();
    settle();
    ASSERT_EQ(shownWindow.pageWidget(), page) << "the page is not built again";
    EXPECT_EQ(shownWindow.palette().color(QPalette::Window), QColor(30, 30, 30));
    auto* title = page->findChild<QLabel*>("settingsPaneTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(240, 240, 240));
    auto* pane = page->findChild<QScrollArea*>("settingsPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->viewport()->palette().color(QPalette::Window), QColor(30, 30, 30)) << "the page's background";
    EXPECT_LT(qGray(shownWindow.grab().toImage().pixel(600, 500)), 60) << "drawn dark";
    // And back: the drawn window takes the light colours again.
    dark.reset();
    settle();
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
    EXPECT_GT(qGray(shownWindow.grab().toImage().pixel(600, 500)), 160) << "drawn light again";
    EXPECT_EQ(shownWindow.view()->selectedTab().value(), SettingsTab::general);
}

TEST_F(SettingsViewTest, AHalfWrittenReportAndTheAppsSearchOutliveAnAppearanceChange) {
    SettingsViewWidget& shownWindow = window();
    appState->setPendingSettingsDestination(Destination::reportIssue);
    settle();
    auto* editor = shownWindow.pageWidget()->findChild<QPlainTextEdit*>("issueDescriptionEditor");
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("Suggestions stop after I switch tabs in");
    settle();
    {
        DarkAppearance dark;
        settle();
        auto* after = shownWindow.pageWidget()->findChild<QPlainTextEdit*>("issueDescriptionEditor");
        ASSERT_EQ(after, editor) << "the same form";
        EXPECT_EQ(after->toPlainText(), "Suggestions stop after I switch tabs in");
        EXPECT_EQ(shownWindow.view()->supportMode().value(), SettingsSupportMode::reportIssue);
    }
    settle();

    shownWindow.sidebarButtons()[2]->click();
    settle();
    auto* search = shownWindow.pageWidget()->findChild<QLineEdit*>("appSearchField");
    ASSERT_NE(search, nullptr);
    search->setText("Sla");
    settle();
    const int entries = static_cast<int>(shownWindow.pageWidget()->findChildren<QWidget*>("appEntry").size());
    {
        DarkAppearance dark;
        settle();
        auto* after = shownWindow.pageWidget()->findChild<QLineEdit*>("appSearchField");
        ASSERT_EQ(after, search);
        EXPECT_EQ(after->text(), "Sla");
        EXPECT_EQ(static_cast<int>(shownWindow.pageWidget()->findChildren<QWidget*>("appEntry").size()), entries)
            << "the list stays filtered";
    }
    settle();
}

}  // namespace
}  // namespace corvaline::testing
