#include "Application/UI/Settings/AppCompatibilityPaneWidget.h"
#include "Application/UI/Settings/PrivacySettingsPaneWidget.h"
#include "Application/UI/Settings/ReportIssuePaneWidget.h"
#include "Application/UI/Settings/SettingsPageWidgets.h"
#include "Application/UI/Settings/SupportSettingsPaneWidget.h"

#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/Settings/AppCompatibilityPane.h"
#include "Application/UI/Settings/PrivacySettingsPane.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Backend/BackendConfiguration.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Tests/Application/UI/Settings/SettingsPageTestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class SettingsPageWidgetTest : public SettingsPageTest {
protected:
    void settle() { ASSERT_TRUE(harness.settle()) << "the page kept working"; }

    // Shows the page at the settings window's detail size.
    template <class W>
    W& show(std::unique_ptr<W> widget) {
        widget->resize(516, 540);
        widget->show();
        W& shown = *widget;
        shownPage = std::move(widget);
        settle();
        return shown;
    }

    static QStringList texts(QWidget& page) {
        QStringList texts;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&page)) texts << label->text();
        }
        return texts;
    }

    // Key presses carrying each character, as typing does.
    static void type(QWidget* target, const QString& text) {
        for (QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(target, &press);
        }
    }

    desktop::OffscreenEventLoopHarness harness{executor};
    std::unique_ptr<QWidget> shownPage;
};

TEST_F(SettingsPageWidgetTest, appsPageFiltersAsTheUserTypesAndExpandsARow) {
    auto& page = show(std::make_unique<AppCompatibilityPaneWidget>(std::make_shared<AppCompatibilityPane>(appState, catalog)));
    EXPECT_EQ(page.findChildren<QAbstractButton*>("appRowButton").size(), 15);
    EXPECT_EQ(page.findChildren<QWidget*>("missingHostIcon").size(), 15) << "no host is installed";
    EXPECT_EQ(page.emptyListLabel(), nullptr);

    type(page.searchField(), "chrome");
    settle();
    EXPECT_EQ(page.findChildren<QAbstractButton*>("appRowButton").size(), 3);
    ASSERT_NE(page.rowButton("gmail-chrome"), nullptr);
    EXPECT_EQ(page.rowButton("gmail-safari"), nullptr);

    page.rowButton("gmail-chrome")->click();
    settle();
    EXPECT_EQ(page.rowButton("gmail-chrome")->accessibleDescription(), "Expanded");
    EXPECT_TRUE(texts(page).contains("Corvaline has a dedicated Gmail in Chrome integration in Google Chrome."));
    ASSERT_NE(page.reportButton(), nullptr);
    EXPECT_EQ(page.searchField()->text(), "chrome") << "the field is kept through the list's rebuilds";

    page.searchField()->setText("nothing like it");
    settle();
    ASSERT_NE(page.emptyListLabel(), nullptr);
    EXPECT_EQ(page.emptyListLabel()->text(), "No supported apps match your search.");
    EXPECT_EQ(page.reportButton(), nullptr);

    page.searchField()->clear();
    settle();
    ASSERT_NE(page.reportButton(), nullptr) << "still expanded after being filtered out";
    page.reportButton()->click();
    ASSERT_TRUE(appState->pendingReportData().value().has_value());
    EXPECT_EQ(appState->pendingReportData().value()->appName, "Gmail in Chrome");
}

TEST_F(SettingsPageWidgetTest, appsPageDrawsTheIconOfAnInstalledHost) {
    desktop::RunningApplication notes;
    notes.processIdentifier = 4321;
    notes.bundleIdentifier = "com.apple.Notes";
    notes.localizedName = "Notes";
    notes.bundleLocation = "/System/Applications/Notes.app";
    notes.iconName = "notes-icon";
    world().launch(notes);
    auto& page = show(std::make_unique<AppCompatibilityPaneWidget>(std::make_shared<AppCompatibilityPane>(appState)));
    QList<QWidget*> icons = page.findChildren<QWidget*>("hostIcon");
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons[0]->accessibleName(), "notes-icon");
    EXPECT_TRUE(page.rowButton("notes")->isAncestorOf(icons[0]));
}

TEST_F(SettingsPageWidgetTest, reportFormEnablesSendForTextAndShowsHowSendingWent) {
    SettingsSupportMode mode = SettingsSupportMode::reportIssue;
    auto& page = show(std::make_unique<SupportSettingsPaneWidget>(
        appState, SettingsSupportModeBinding{.get = [&] { return mode; }, .set = [&](SettingsSupportMode m) { mode = m; }},
        formDependencies()));
    ReportIssuePaneWidget* form = page.reportForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->sendButton()->isEnabled());
    EXPECT_FALSE(form->copyButton()->isEnabled());

    form->descriptionEditor()->setPlainText("  \n\t\n  ");
    settle();
    EXPECT_FALSE(form->sendButton()->isEnabled()) << "white space and line breaks only";
    EXPECT_FALSE(form->copyButton()->isEnabled());

    form->descriptionEditor()->setPlainText("No ghost text in Slack");
    settle();
    EXPECT_TRUE(form->sendButton()->isEnabled());
    EXPECT_EQ(form->resultSection(), nullptr);
    form->sendButton()->click();
    settle();
    ASSERT_EQ(compose->messages.size(), 1u);
    ASSERT_NE(form->resultSection(), nullptr);
    EXPECT_TRUE(texts(*form->resultSection()).contains("Your email client has been opened with the report."));

    mailClientInstalled = false;
    form->sendButton()->click();
    settle();
    ASSERT_NE(form->resultSection(), nullptr);
    QStringList result = texts(*form->resultSection());
    EXPECT_TRUE(result.contains("No email client found."));
    EXPECT_TRUE(result.contains(QString::fromStdString("Please send your report manually to " +
                                                       std::string(SupportConfiguration::email()) + ".")));

    form->copyButton()->click();
    EXPECT_EQ(desktop::Pasteboard::general()->string(), SupportReportService::reportBody("No ghost text in Slack"));
}

// At the settings window's size the result section lies below the fold: a Send scrolls it into
// view, and only a Send does (typing afterwards leaves the page where the person put it).
TEST_F(SettingsPageWidgetTest, reportFormScrollsTheResultOfASendIntoView) {
    SettingsSupportMode mode = SettingsSupportMode::reportIssue;
    auto& page = show(std::make_unique<SupportSettingsPaneWidget>(
        appState, SettingsSupportModeBinding{.get = [&] { return mode; }, .set = [&](SettingsSupportMode m) { mode = m; }},
        formDependencies()));
    ReportIssuePaneWidget* form = page.reportForm();
    auto* pane = page.findChild<QScrollArea*>("settingsPane");
    ASSERT_NE(pane, nullptr);
    const auto shown = [&](QWidget* widget) {
        const QRect frame(widget->mapTo(pane->viewport(), QPoint(0, 0)), widget->size());
        return pane->viewport()->rect().contains(frame);
    };
    form->descriptionEditor()->setPlainText("Suggestions stopped in Notes");
    settle();
    // The person scrolls down to Send, which leaves the rest of the page below it unseen.
    pane->ensureWidgetVisible(form->sendButton(), 0, 0);
    ASSERT_TRUE(shown(form->sendButton()));
    const int scrolledToSend = pane->verticalScrollBar()->value();

    for (const bool mailClient : {true, false}) {
        SCOPED_TRACE(mailClient ? "sent" : "no mail client");
        mailClientInstalled = mailClient;
        form->sendButton()->click();
        settle();
        ASSERT_NE(form->resultSection(), nullptr);
        EXPECT_TRUE(shown(form->resultSection())) << "the result is where the person is looking";
        EXPECT_TRUE(shown(form->sendButton()));
        EXPECT_GT(pane->verticalScrollBar()->value(), scrolledToSend) << "it was below the fold";
        EXPECT_TRUE(texts(*form->resultSection())
                        .contains(mailClient ? "Your email client has been opened with the report." : "No email client found."));

        pane->verticalScrollBar()->setValue(0);
        form->descriptionEditor()->setFocus();
        type(form->descriptionEditor(), " again");
        settle();
        EXPECT_EQ(pane->verticalScrollBar()->value(), 0) << "typing does not jump to the result";
        EXPECT_NE(form->resultSection(), nullptr);
        pane->ensureWidgetVisible(form->sendButton(), 0, 0);
    }
}

TEST_F(SettingsPageWidgetTest, reportFormThumbnailsFollowTheScreenshots) {
    SettingsSupportMode mode = SettingsSupportMode::reportIssue;
    auto& page = show(std::make_unique<SupportSettingsPaneWidget>(
        appState, SettingsSupportModeBinding{.get = [&] { return mode; }, .set = [&](SettingsSupportMode m) { mode = m; }},
        formDependencies()));
    ReportIssuePaneWidget* form = page.reportForm();
    picker->next = {{png("a.png"), png("b.png", 3840, 1080), png("c.png")}};
    form->addScreenshotButton()->click();
    settle();
    EXPECT_EQ(form->findChildren<QWidget*>("screenshotThumbnail").size(), 3);
    EXPECT_FALSE(form->addScreenshotButton()->isEnabled());

    QList<QAbstractButton*> removes = form->findChildren<QAbstractButton*>("removeScreenshotButton");
    ASSERT_EQ(removes.size(), 3);
    removes[1]->click();
    settle();
    EXPECT_EQ(form->findChildren<QWidget*>("screenshotThumbnail").size(), 2);
    EXPECT_TRUE(form->addScreenshotButton()->isEnabled());
    EXPECT_EQ(form->form()->attachments()[1].width(), 40) << "the second one was removed";
}

TEST_F(SettingsPageWidgetTest, aScreenshotThatCannotBeDecodedHereIsNamedAtOnceUnderTheScreenshots) {
    SettingsSupportMode mode = SettingsSupportMode::reportIssue;
    auto& page = show(std::make_unique<SupportSettingsPaneWidget>(
        appState, SettingsSupportModeBinding{.get = [&] { return mode; }, .set = [&](SettingsSupportMode m) { mode = m; }},
        formDependencies()));
    ReportIssuePaneWidget* form = page.reportForm();
    picker->next = {{heic("IMG_0042.HEIC"), png("a.png")}};
    form->addScreenshotButton()->click();
    settle();
    EXPECT_EQ(form->findChildren<QWidget*>("screenshotThumbnail").size(), 1) << "the PNG is attached";
    auto* notice = form->findChild<QWidget*>("undecodableScreenshotNotice");
    ASSERT_NE(notice, nullptr) << "the HEIC file is not dropped without a word";
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(texts(*notice).contains(QString::fromUtf8("\u201CIMG_0042.HEIC\u201D cannot be attached.")));
    EXPECT_GT(notice->height(), 0);

    // The next pick says only what it found.
    picker->next = {{png("b.png")}};
    form->addScreenshotButton()->click();
    settle();
    EXPECT_EQ(form->findChild<QWidget*>("undecodableScreenshotNotice"), nullptr);
    EXPECT_EQ(form->findChildren<QWidget*>("screenshotThumbnail").size(), 2);

    picker->next = {{heic("one.heic"), heic("two.heif")}};
    form->addScreenshotButton()->click();
    settle();
    notice = form->findChild<QWidget*>("undecodableScreenshotNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(texts(*notice).contains(QString::fromUtf8("\u201Cone.heic\u201D cannot be attached.")))
        << "one slot was free: only the first file was looked at";
}

TEST_F(SettingsPageWidgetTest, supportPageGoesToTheFormAndBackDiscardingIt) {
    SettingsSupportMode mode = SettingsSupportMode::overview;
    auto& page = show(std::make_unique<SupportSettingsPaneWidget>(
        appState, SettingsSupportModeBinding{.get = [&] { return mode; }, .set = [&](SettingsSupportMode m) { mode = m; }},
        formDependencies()));
    EXPECT_TRUE(texts(page).contains("Get Help"));
    ASSERT_NE(page.reportIssueRow(), nullptr);
    page.reportIssueRow()->click();
    EXPECT_EQ(mode, SettingsSupportMode::reportIssue);
    EXPECT_EQ(page.reportForm(), nullptr) << "drawn again only when asked";
    page.refresh();
    settle();
    ASSERT_NE(page.reportForm(), nullptr);
    EXPECT_TRUE(texts(page).contains("Report Issue"));
    page.reportForm()->descriptionEditor()->setPlainText("half written");
    settle();

    page.backButton()->click();
    EXPECT_EQ(mode, SettingsSupportMode::overview);
    page.refresh();
    settle();
    EXPECT_EQ(page.reportForm(), nullptr);

    // Into the report form again: the next form starts afresh.
    mode = SettingsSupportMode::reportIssue;
    page.refresh();
    settle();
    ASSERT_NE(page.reportForm(), nullptr);
    EXPECT_EQ(page.reportForm()->descriptionEditor()->toPlainText(), "");
}

TEST_F(SettingsPageWidgetTest, privacySwitchWritesTheSettingAndShowsChangesMadeElsewhere) {
    TemporaryUserDefaults temporary;
    std::vector<bool> analytics;
    auto settings = AppSettings::make({
        .defaults = temporary.defaults(),
        .globalPreferences = UserDefaults::open(UserDefaults::globalDomain, temporary.directory()),
        .loginItem = std::make_shared<ScriptedLoginItem>(),
        .updateManager = nullptr,
        .setAnalyticsEnabled = [&](bool enabled) { analytics.push_back(enabled); },
        .apiBaseURL = BackendConfiguration::apiBaseURL(),
    });
    auto& page = show(std::make_unique<PrivacySettingsPaneWidget>(std::make_shared<PrivacySettingsPane>(settings)));
    EXPECT_TRUE(texts(page).contains("Your writing stays on this Mac"));
    ASSERT_NE(page.analyticsSwitch(), nullptr);
    EXPECT_TRUE(page.analyticsSwitch()->isOn());
    EXPECT_EQ(page.analyticsSwitch()->accessibleName(), "Share product usage analytics");

    page.analyticsSwitch()->click();
    settle();
    EXPECT_EQ(analytics, (std::vector<bool>{false}));
    EXPECT_FALSE(page.analyticsSwitch()->isOn());
    EXPECT_EQ(page.analyticsSwitch()->accessibleDescription(), "Off");

    settings->resetToDefaults();
    settle();
    EXPECT_TRUE(page.analyticsSwitch()->isOn());
    EXPECT_EQ(page.findChildren<QAbstractButton*>().size(), 1) << "the switch is the page's only control";
}

TEST_F(SettingsPageWidgetTest, suggestionsPageKeyCapsKeepTheirMinimumWidths) {
    auto& page = show(std::unique_ptr<QWidget>(views::makeSuggestionsSettingsPane()));
    QList<QWidget*> caps = page.findChildren<QWidget*>("keyCapBadge");
    ASSERT_EQ(caps.size(), 2);
    EXPECT_EQ(caps[0]->width(), 44);
    EXPECT_GE(caps[1]->width(), 36);
    QList<QLabel*> descriptions = page.findChildren<QLabel*>("shortcutDescription");
    ASSERT_EQ(descriptions.size(), 2);
    EXPECT_EQ(descriptions[0]->text(), "Accept next word");
    EXPECT_NE(descriptions[0]->mapTo(&page, QPoint()).x(), descriptions[1]->mapTo(&page, QPoint()).x());
    EXPECT_EQ(page.findChildren<QWidget*>("settingsInfoRow").size(), 4);
    EXPECT_TRUE(page.findChildren<QAbstractButton*>().isEmpty()) << "nothing on the page reacts to clicks";
}

}  // namespace
}  // namespace corvaline::testing
