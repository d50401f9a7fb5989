#include "Application/Services/AppCatalog/AppCompatibilityCatalogService.h"

#include <gtest/gtest.h>

#include "Application/Services/Support/SupportReportService.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class FakeWorkspace final : public AppCatalogWorkspace {
public:
    explicit FakeWorkspace(std::map<std::string, std::string> installed, std::vector<std::string>* lookups)
        : installed_(std::move(installed)), lookups_(lookups) {}

    std::optional<std::string> urlForApplication(std::string_view bundleId) override {
        lookups_->emplace_back(bundleId);
        if (installed_.contains(std::string(bundleId))) return "/Applications/" + std::string(bundleId) + ".app";
        return std::nullopt;
    }
    std::string icon(std::string_view path) override { return "icon:" + std::string(path); }

private:
    std::map<std::string, std::string> installed_;
    std::vector<std::string>* lookups_;
};

std::vector<AppCompatibilityRowPresentation> catalogRows(std::vector<std::string>* lookups = nullptr) {
    std::vector<std::string> ignored;
    AppCompatibilityCatalogService service(std::make_unique<FakeWorkspace>(
        std::map<std::string, std::string>{{"com.google.Chrome", ""}, {"com.apple.Notes", ""}},
        lookups ? lookups : &ignored));
    return service.rowPresentations();
}

std::vector<std::string> displayNames(const std::vector<AppCompatibilityRowPresentation>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.displayName);
    return names;
}

const AppCompatibilityRowPresentation& rowWithID(const std::vector<AppCompatibilityRowPresentation>& rows,
                                                 std::string_view id) {
    for (const auto& row : rows) {
        if (row.id == id) return row;
    }
    ADD_FAILURE() << "no row " << id;
    return rows.front();
}

TEST(AppCompatibilityCatalogService, listsTheFifteenIntegrationsInOrderWithTheirHosts) {
    struct Expected {
        const char* displayName;
        const char* id;
        const char* hostDisplayName;
        const char* hostBundleId;
    };
    const Expected expected[] = {
        {"ChatGPT", "chatgpt-desktop", "ChatGPT", "com.openai.codex"},
        {"ChatGPT in Chrome", "chatgpt-chrome", "Google Chrome", "com.google.Chrome"},
        {"ChatGPT in Safari", "chatgpt-safari", "Safari", "com.apple.Safari"},
        {"Claude", "claude", "Claude", "com.anthropic.claudefordesktop"},
        {"Codex", "codex-desktop", "ChatGPT", "com.openai.codex"},
        {"Gmail in Chrome", "gmail-chrome", "Google Chrome", "com.google.Chrome"},
        {"Gmail in Safari", "gmail-safari", "Safari", "com.apple.Safari"},
        {"Google Docs in Chrome", "google-docs-chrome", "Google Chrome", "com.google.Chrome"},
        {"Google Docs in Safari", "google-docs-safari", "Safari", "com.apple.Safari"},
        {"Messages", "messages", "Messages", "com.apple.MobileSMS"},
        {"Microsoft Outlook", "outlook", "Microsoft Outlook", "com.microsoft.Outlook"},
        {"Microsoft Teams", "teams", "Microsoft Teams", "com.microsoft.teams2"},
        {"Notes", "notes", "Notes", "com.apple.Notes"},
        {"Slack", "slack", "Slack", "com.tinyspeck.slackmacgap"},
        {"WhatsApp", "whatsapp", "WhatsApp", "net.whatsapp.WhatsApp"},
    };
    std::vector<AppCompatibilityRowPresentation> rows = catalogRows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].displayName, expected[i].displayName);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].hostDisplayName, expected[i].hostDisplayName);
        EXPECT_EQ(rows[i].hostBundleId, expected[i].hostBundleId);
    }
}

TEST(AppCompatibilityCatalogService, looksUpEachHostOnceAndRemembersMissingOnes) {
    std::vector<std::string> lookups;
    std::vector<AppCompatibilityRowPresentation> rows = catalogRows(&lookups);
    EXPECT_EQ(rowWithID(rows, "gmail-chrome").hostIcon, "icon:/Applications/com.google.Chrome.app");
    EXPECT_EQ(rowWithID(rows, "google-docs-chrome").hostIcon, "icon:/Applications/com.google.Chrome.app");
    EXPECT_EQ(rowWithID(rows, "notes").hostIcon, "icon:/Applications/com.apple.Notes.app");
    EXPECT_EQ(rowWithID(rows, "gmail-safari").hostIcon, std::nullopt) << "a host that is not installed has no icon";
    EXPECT_EQ(rowWithID(rows, "codex-desktop").hostIcon, std::nullopt);

    std::map<std::string, int> perHost;
    for (const auto& bundleId : lookups) ++perHost[bundleId];
    EXPECT_EQ(perHost.size(), 10u) << "one lookup for each of the ten hosts";
    for (const auto& [bundleId, count] : perHost) EXPECT_EQ(count, 1) << bundleId;

    // A second listing from the same service asks the workspace nothing.
    std::vector<std::string> again;
    AppCompatibilityCatalogService service(std::make_unique<FakeWorkspace>(std::map<std::string, std::string>{}, &again));
    service.rowPresentations();
    std::size_t first = again.size();
    service.rowPresentations();
    EXPECT_EQ(again.size(), first);
}

TEST(AppCompatibilityCatalogService, takesIconsFromTheDesktopsApplications) {
    desktop::SimulatedDesktop& world = desktop::SimulatedDesktop::shared();
    world.reset();
    desktop::RunningApplication notes;
    notes.processIdentifier = 4321;
    notes.bundleIdentifier = "com.apple.Notes";
    notes.localizedName = "Notes";
    notes.bundleLocation = "/System/Applications/Notes.app";
    notes.iconName = "notes-icon";
    world.launch(notes);
    desktop::RunningApplication slack = notes;
    slack.processIdentifier = 4322;
    slack.bundleIdentifier = "com.tinyspeck.slackmacgap";
    slack.bundleLocation = "/Applications/Slack.app";
    slack.iconName = std::nullopt;
    world.launch(slack);

    std::vector<AppCompatibilityRowPresentation> rows = AppCompatibilityCatalogService().rowPresentations();
    world.reset();
    EXPECT_EQ(rowWithID(rows, "notes").hostIcon, "notes-icon");
    EXPECT_EQ(rowWithID(rows, "slack").hostIcon, "application");
    EXPECT_EQ(rowWithID(rows, "messages").hostIcon, std::nullopt);
}

TEST(AppCompatibilityViewModel, filtersByNameHostOrBundleIdentifierIgnoringCaseAndSurroundingSpace) {
    AppCompatibilityViewModel model(catalogRows());
    struct Case {
        const char* search;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"chrome", {"ChatGPT in Chrome", "Gmail in Chrome", "Google Docs in Chrome"}},
        {"COM.APPLE", {"ChatGPT in Safari", "Gmail in Safari", "Google Docs in Safari", "Messages", "Notes"}},
        {"  \n slack\t", {"Slack"}},
        {"openai", {"ChatGPT", "Codex"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayNames(model.filteredRows(c.search)), c.kept) << c.search;
    }
    EXPECT_EQ(model.filteredRows("   ").size(), 15u);
    EXPECT_EQ(model.filteredRows("").size(), 15u);

    EXPECT_EQ(AppCompatibilityViewModel::emptyListMessage("zzz"), "No supported apps match your search.");
    EXPECT_EQ(AppCompatibilityViewModel::emptyListMessage(""), "No supported apps configured.");
}

TEST(AppCompatibilityPaneModel, expandsOneRowAtATimeAndKeepsItThroughFiltering) {
    AppCompatibilityPaneModel pane(catalogRows());
    pane.toggle("notes");
    EXPECT_TRUE(pane.isExpanded("notes"));
    pane.toggle("slack");
    EXPECT_EQ(pane.expandedProfileID(), "slack");
    EXPECT_FALSE(pane.isExpanded("notes"));

    pane.setSearchText("chrome");
    EXPECT_EQ(pane.visibleRows().size(), 3u);
    pane.setSearchText("");
    EXPECT_TRUE(pane.isExpanded("slack")) << "filtering a row out does not collapse it";

    pane.toggle("slack");
    EXPECT_EQ(pane.expandedProfileID(), std::nullopt);
}

TEST(AppCompatibilityPaneModel, detailAndReportDraftDescribeTheRow) {
    std::vector<AppCompatibilityRowPresentation> rows = catalogRows();
    EXPECT_EQ(AppCompatibilityPaneModel::detailText(rowWithID(rows, "codex-desktop")),
              "Corvaline has a dedicated Codex integration in ChatGPT.");

    ScopedMainBundleInfo info({{"CFBundleShortVersionString", std::string("2.0.1")}});
    SupportReportDraft expected;
    expected.appName = "Gmail in Safari";
    expected.bundleId = "com.apple.Safari";
    expected.macOSVersion = SupportReportService::operatingSystemVersion();
    expected.corvalineVersion = "2.0.1";
    EXPECT_EQ(AppCompatibilityPaneModel::reportDraft(rowWithID(rows, "gmail-safari")), expected);
}

}  // namespace
}  // namespace corvaline
