#include "Application/UI/Settings/AppCompatibilityPaneWidget.h"
#include "Application/UI/Settings/ReportIssuePaneWidget.h"
#include "Application/UI/Settings/SupportSettingsPaneWidget.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include "Application/Services/Support/SupportReportService.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include "Application/UI/Settings/SettingsComponentWidgets.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QPlainTextEdit>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

// The settings window with its Apps and Support pages: the hand-over of a report draft from
// one page to the other through AppState.
class SettingsWindowPageTest : public SettingsTest {
protected:
    SettingsWindowPageTest() { desktop::SimulatedDesktop::shared().reset(); }
    ~SettingsWindowPageTest() override { desktop::SimulatedDesktop::shared().reset(); }

    template <class Page>
    Page* page(SettingsViewWidget& window) {
        return dynamic_cast<Page*>(window.pageWidget());
    }
    void openTab(SettingsViewWidget& window, SettingsTab tab) {
        window.sidebarButtons()[static_cast<std::size_t>(tab)]->click();
        settle();
    }
};

TEST_F(SettingsWindowPageTest, ReportIssueOnAnAppOpensTheFormWhichTakesTheDraftOnce) {
    SettingsViewWidget& shown = window();
    openTab(shown, SettingsTab::apps);
    auto* apps = page<AppCompatibilityPaneWidget>(shown);
    ASSERT_NE(apps, nullptr);
    apps->searchField()->setText("safari");
    settle();
    apps->rowButton("gmail-safari")->click();
    settle();
    ASSERT_NE(apps->reportButton(), nullptr);
    apps->reportButton()->click();
    settle();

    EXPECT_EQ(shown.view()->selectedTab().value(), SettingsTab::support);
    auto* support = page<SupportSettingsPaneWidget>(shown);
    ASSERT_NE(support, nullptr);
    ASSERT_NE(support->reportForm(), nullptr);
    const std::string text = support->reportForm()->descriptionEditor()->toPlainText().toStdString();
    EXPECT_TRUE(text.starts_with("App Compatibility Report: Gmail in Safari\nBundle ID: com.apple.Safari\n")) << text;
    EXPECT_EQ(appState->pendingReportData().value(), std::nullopt) << "the form took the draft";
    EXPECT_TRUE(shown.sidebarButtons()[static_cast<std::size_t>(SettingsTab::support)]->fill().has_value());

    // The user's own words stay: the draft is not taken again.
    support->reportForm()->descriptionEditor()->setPlainText("Ghost text drew under the subject line");
    settle();
    EXPECT_EQ(support->reportForm()->descriptionEditor()->toPlainText(), "Ghost text drew under the subject line");

    // Back from the Apps page is a fresh page: empty search, nothing expanded.
    openTab(shown, SettingsTab::apps);
    apps = page<AppCompatibilityPaneWidget>(shown);
    ASSERT_NE(apps, nullptr);
    EXPECT_EQ(apps->searchField()->text(), "");
    EXPECT_EQ(apps->reportButton(), nullptr);
}

TEST_F(SettingsWindowPageTest, TheSidebarReturnsSupportToItsOverviewAndADestinationOpensItsPage) {
    SettingsViewWidget& shown = window();
    openTab(shown, SettingsTab::support);
    auto* support = page<SupportSettingsPaneWidget>(shown);
    ASSERT_NE(support, nullptr);
    ASSERT_NE(support->reportIssueRow(), nullptr);
    support->reportIssueRow()->click();
    settle();
    support = page<SupportSettingsPaneWidget>(shown);
    ASSERT_NE(support->reportForm(), nullptr);
    support->reportForm()->descriptionEditor()->setPlainText("typed, then left");
    settle();

    // The page's own Back, then the report form again through a destination.
    support->backButton()->click();
    settle();
    support = page<SupportSettingsPaneWidget>(shown);
    EXPECT_EQ(support->shownMode(), SettingsSupportMode::overview);
    appState->setPendingSettingsDestination(AppState::SettingsDestination::reportIssue);
    settle();
    support = page<SupportSettingsPaneWidget>(shown);
    ASSERT_NE(support, nullptr);
    ASSERT_NE(support->reportForm(), nullptr);
    EXPECT_EQ(support->reportForm()->descriptionEditor()->toPlainText(), "") << "each visit starts empty";

    // A click on the Support row, the page already shown, goes back to the overview.
    openTab(shown, SettingsTab::support);
    support = page<SupportSettingsPaneWidget>(shown);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->reportForm(), nullptr);
    EXPECT_NE(support->reportIssueRow(), nullptr);

    appState->setPendingSettingsDestination(AppState::SettingsDestination::general);
    settle();
    EXPECT_EQ(shown.pageWidget()->objectName(), "generalSettingsPage");
}

}  // namespace
}  // namespace corvaline::testing
