#include "Application/UI/Settings/AppCompatibilityPane.h"
#include "Application/UI/Settings/PrivacySettingsPane.h"
#include "Application/UI/Settings/ReportIssuePane.h"
#include "Application/UI/Settings/SupportSettingsPane.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/State/AppState.h"
#include "Backend/BackendConfiguration.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Tests/Application/UI/Settings/SettingsPageTestSupport.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

std::vector<std::string> names(const std::vector<AppCompatibilityRowEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.row.displayName);
    return names;
}

const AppCompatibilityRowEntry* entryWithID(const std::vector<AppCompatibilityRowEntry>& entries, std::string_view id) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.row.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

class SettingsPageModelTest : public SettingsPageTest {};

TEST_F(SettingsPageModelTest, appsPageListsTheCatalogAndExpandsOneRowThroughFiltering) {
    AppCompatibilityPane page(appState, catalog);
    std::vector<AppCompatibilityRowEntry> all = page.entries();
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front().row.displayName, "ChatGPT");
    EXPECT_EQ(all.back().row.displayName, "WhatsApp");
    EXPECT_EQ(page.emptyListMessage(), std::nullopt);
    for (const auto& entry : all) {
        EXPECT_FALSE(entry.isExpanded);
        EXPECT_EQ(entry.accessibilityValue(), "Collapsed");
        EXPECT_EQ(entry.detailText(), std::nullopt);
    }

    page.toggle("codex-desktop");
    page.toggle("gmail-chrome");
    std::vector<AppCompatibilityRowEntry> expanded = page.entries();
    EXPECT_EQ(std::count_if(expanded.begin(), expanded.end(), [](const auto& e) { return e.isExpanded; }), 1);
    const AppCompatibilityRowEntry* gmail = entryWithID(expanded, "gmail-chrome");
    ASSERT_NE(gmail, nullptr);
    EXPECT_EQ(gmail->accessibilityValue(), "Expanded");
    EXPECT_EQ(gmail->chevronRotationDegrees(), 90);
    EXPECT_EQ(gmail->detailText(), "Corvaline has a dedicated Gmail in Chrome integration in Google Chrome.");

    // Filtered out and shown again: still the expanded one.
    page.setSearchText("COM.APPLE");
    EXPECT_EQ(names(page.entries()),
              (std::vector<std::string>{"ChatGPT in Safari", "Gmail in Safari", "Google Docs in Safari", "Messages", "Notes"}));
    page.setSearchText("zzz");
    EXPECT_TRUE(page.entries().empty());
    EXPECT_EQ(page.emptyListMessage(), "No supported apps match your search.");
    page.setSearchText("chrome");
    EXPECT_EQ(names(page.entries()), (std::vector<std::string>{"ChatGPT in Chrome", "Gmail in Chrome", "Google Docs in Chrome"}));
    EXPECT_TRUE(entryWithID(page.entries(), "gmail-chrome")->isExpanded);

    page.toggle("gmail-chrome");
    EXPECT_FALSE(entryWithID(page.entries(), "gmail-chrome")->isExpanded);
    EXPECT_EQ(entryWithID(page.entries(), "gmail-chrome")->detailText(), std::nullopt);

    // Codex's detail names the host app, not the integration's maker.
    page.setSearchText("");
    page.toggle("codex-desktop");
    EXPECT_EQ(entryWithID(page.entries(), "codex-desktop")->detailText(),
              "Corvaline has a dedicated Codex integration in ChatGPT.");
}

TEST_F(SettingsPageModelTest, reportIssueOnAnAppFillsTheFormOnceAndANewDraftReplacesTypedText) {
    AppCompatibilityPane apps(appState, catalog);
    apps.reportIssue("gmail-safari");
    const std::optional<SupportReportDraft>& pending = appState->pendingReportData().value();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->appName, "Gmail in Safari");
    EXPECT_EQ(pending->bundleId, "com.apple.Safari");
    EXPECT_EQ(pending->keystrokeCount, std::nullopt);

    auto form = ReportIssuePane::make(appState);
    const std::string prefilled = SupportReportService::prefilledDescription(*pending);
    EXPECT_EQ(form->issueDescription(), prefilled);
    executor.runUntilIdle();
    EXPECT_EQ(appState->pendingReportData().value(), std::nullopt) << "the form takes the draft";

    form->setIssueDescription("my own words");
    executor.runUntilIdle();
    EXPECT_EQ(form->issueDescription(), "my own words");
    // A second form (the next visit) starts empty.
    EXPECT_EQ(ReportIssuePane::make(appState)->issueDescription(), "");

    // A draft arriving while the form is open replaces what was typed, and is taken once.
    apps.reportIssue("notes");
    executor.runUntilIdle();
    EXPECT_NE(form->issueDescription().find("App Compatibility Report: Notes\n"), std::string::npos);
    EXPECT_EQ(appState->pendingReportData().value(), std::nullopt);
}

TEST_F(SettingsPageModelTest, sendAndCopyNeedADescriptionBeyondWhiteSpace) {
    auto form = makeForm();
    for (const char* blank : {"", "   ", " \n\t\n "}) {
        form->setIssueDescription(blank);
        EXPECT_FALSE(form->canSend()) << '"' << blank << '"';
        form->send();
        form->copy();
    }
    EXPECT_EQ(composeCalls, 0);
    EXPECT_TRUE(world().pasteboardWrites().empty());
    EXPECT_EQ(form->sendResult(), std::nullopt);

    form->setIssueDescription("  x ");
    EXPECT_TRUE(form->canSend());
}

TEST_F(SettingsPageModelTest, sendOpensTheComposeWindowOrTellsTheUserToMailByHand) {
    auto form = makeForm();
    form->setIssueDescription("Suggestions stopped in Notes");
    form->send();
    ASSERT_EQ(compose->messages.size(), 1u);
    EXPECT_EQ(compose->messages[0].recipients, (std::vector<std::string>{std::string(SupportConfiguration::email())}));
    EXPECT_EQ(compose->messages[0].subject, "Corvaline Issue Report");
    EXPECT_EQ(compose->messages[0].body, SupportReportService::reportBody("Suggestions stopped in Notes"));
    EXPECT_EQ(form->sendResult(), SupportReportSendResult::success);
    EXPECT_EQ(form->resultRow(), (ReportIssueResultRow{.symbol = "checkmark.circle.fill",
                                                       .tint = ViewColor::green(),
                                                       .title = "Your email client has been opened with the report.",
                                                       .subtitle = std::nullopt}));
    EXPECT_EQ(form->issueDescription(), "Suggestions stopped in Notes") << "the text stays for another send";

    mailClientInstalled = false;
    const ReportIssueResultRow manual{
        .symbol = "exclamationmark.triangle.fill",
        .tint = ViewColor::orange(),
        .title = "No email client found.",
        .subtitle = "Please send your report manually to " + std::string(SupportConfiguration::email()) + "."};
    for (int attempt = 0; attempt < 2; ++attempt) {
        form->send();
        EXPECT_EQ(form->sendResult(), SupportReportSendResult::noMailClient);
        EXPECT_EQ(form->resultRow(), manual);
    }
    EXPECT_EQ(compose->messages.size(), 1u);
}

TEST_F(SettingsPageModelTest, copyPutsTheReportBodyAloneOnThePasteboardAsPlainText) {
    auto form = makeForm();
    ASSERT_TRUE(desktop::Pasteboard::general()->setString("earlier", "public.html"));
    form->setIssueDescription("Ghost text overlapped the caret");
    form->copy();
    std::vector<desktop::PasteboardItem> items = world().pasteboardItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], desktop::PasteboardItem::text(SupportReportService::reportBody("Ghost text overlapped the caret")));
}

TEST_F(SettingsPageModelTest, screenshotsFillAtMostTheFreeSlotsAndCanBeRemoved) {
    auto form = makeForm();
    picker->next = {{png("one.png")}};
    form->addScreenshots();
    ASSERT_EQ(form->attachments().size(), 1u);

    // Five picked with one attached: two more.
    picker->next = {{png("a.png"), png("b.png"), png("c.png"), png("d.png"), png("e.png")}};
    form->addScreenshots();
    EXPECT_EQ(form->attachments().size(), 3u);
    EXPECT_FALSE(form->canAddScreenshot());
    EXPECT_FALSE(form->showingFilePicker());
    form->addScreenshots();
    EXPECT_EQ(picker->requests, 2) << "no dialog while all three slots are taken";

    form->removeScreenshot(0);
    EXPECT_EQ(form->attachments().size(), 2u);
    EXPECT_TRUE(form->canAddScreenshot());

    // A cancelled dialog, and a file that is no image, add nothing.
    picker->next = std::nullopt;
    form->addScreenshots();
    picker->next = {{scratch.path() / "missing.png"}};
    form->addScreenshots();
    EXPECT_EQ(form->attachments().size(), 2u);
    EXPECT_EQ(picker->requests, 4);

    // The screenshots go out with the report.
    form->setIssueDescription("see the images");
    form->send();
    ASSERT_EQ(compose->messages.size(), 1u);
    EXPECT_EQ(compose->messages[0].attachments.size(), 2u);
}

TEST_F(SettingsPageModelTest, supportPageSwitchesBetweenItsOverviewAndTheReportForm) {
    SettingsSupportMode mode = SettingsSupportMode::overview;
    SupportSettingsPane page(appState, {.get = [&] { return mode; }, .set = [&](SettingsSupportMode next) { mode = next; }});
    page.openReportIssue();
    EXPECT_EQ(page.mode(), SettingsSupportMode::reportIssue);
    page.backToSupport();
    EXPECT_EQ(mode, SettingsSupportMode::overview);
}

class NeverSending final : public ProductAnalyticsSending {
public:
    Async<ProductAnalyticsSendResult> send(ProductAnalyticsPayload) override { co_return ProductAnalyticsSendResult{}; }
};

TEST(PrivacySettingsPane, theSwitchReachesTheAnalyticsService) {
    TestExecutor executor;
    TemporaryUserDefaults temporary;
    std::shared_ptr<UserDefaults> defaults = temporary.defaults();
    auto store = std::make_shared<ProductAnalyticsStore>(defaults, BackendConfiguration::apiBaseURL(), "release");
    auto consent = std::make_shared<ProductAnalyticsConsentState>();
    auto analytics = ProductAnalyticsService::make(
        BackendConfiguration::apiBaseURL(),
        {.store = store, .sender = std::make_shared<NeverSending>(), .consentState = consent});
    auto settings = AppSettings::make({
        .defaults = defaults,
        .globalPreferences = UserDefaults::open(UserDefaults::globalDomain, temporary.directory()),
        .loginItem = std::make_shared<ScriptedLoginItem>(),
        .updateManager = nullptr,
        .setAnalyticsEnabled = [analytics](bool enabled) { analytics->setAnalyticsEnabled(enabled); },
        .apiBaseURL = BackendConfiguration::apiBaseURL(),
    });

    PrivacySettingsPane page(settings);
    EXPECT_TRUE(page.analyticsEnabled().value()) << "on until the user turns it off";
    std::vector<bool> shown;
    SubscriptionToken token = page.analyticsEnabled().subscribe([&](const bool& on) { shown.push_back(on); });

    const Date today{.secondsSince1970 = 1'800'000'000};
    ASSERT_TRUE(store->merge({{"2027-01-15", ProductAnalyticsCounters{.activeSignal = 1}}}, today));
    page.setAnalyticsEnabled(false);
    EXPECT_FALSE(store->analyticsEnabled());
    EXPECT_FALSE(consent->isEnabled());
    page.setAnalyticsEnabled(true);
    EXPECT_TRUE(store->analyticsEnabled());
    EXPECT_TRUE(consent->isEnabled());
    ASSERT_TRUE(store->loadState().has_value());
    EXPECT_TRUE(store->loadState()->days.empty()) << "off erased the stored days; on starts empty";
    // A reset made elsewhere shows on the page too.
    settings->setProductAnalyticsEnabled(false);
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    executor.runUntilIdle();
}

}  // namespace
}  // namespace corvaline::testing
