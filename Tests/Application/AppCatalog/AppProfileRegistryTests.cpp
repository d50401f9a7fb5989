// The supported-app catalogue: which host a bundle identifier belongs to, and the integrations.

#include "Application/AppCatalog/Registry/AppProfileRegistry.h"
#include "Application/AppCatalog/SupportedApps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;

TEST(AppProfileRegistry, KnownBundlesHaveDedicatedSupportAndEverythingElseIsTheUnknownApp) {
    EXPECT_EQ(AppProfileRegistry::runtimeHostProfile(std::string("com.tinyspeck.slackmacgap")).id, RuntimeHostID::slack);
    // Both the ChatGPT and Codex integrations live in this host; it is shown as ChatGPT.
    const auto& openAI = AppProfileRegistry::runtimeHostProfile(std::string("com.openai.codex"));
    EXPECT_EQ(openAI.id, RuntimeHostID::openAIDesktop);
    EXPECT_EQ(openAI.displayName, "ChatGPT");
    EXPECT_EQ(openAI.runtimeSupportMode, AppRuntimeSupportMode::dedicatedIntegration);

    for (const std::optional<std::string>& bundle :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("com.example.editor"),
          std::optional<std::string>("com.apple.notes"), std::optional<std::string>("com.apple.Notes.helper")}) {
        const auto& profile = AppProfileRegistry::runtimeHostProfile(bundle);
        EXPECT_EQ(profile.displayName, "Unknown App") << bundle.value_or("nil");
        EXPECT_EQ(profile.runtimeSupportMode, AppRuntimeSupportMode::unsupported);
        EXPECT_FALSE(AppProfileRegistry::hasKnownRuntimeHost(bundle));
    }
    EXPECT_TRUE(AppProfileRegistry::hasKnownRuntimeHost(std::string("com.apple.Safari")));
    EXPECT_EQ(AppProfileRegistry::runtimeHostProfile(RuntimeHostID::unknown), AppProfileRegistry::defaultRuntimeHostProfile());
    EXPECT_EQ(AppProfileRegistry::runtimeHostProfile(RuntimeHostID::chrome).displayName, "Google Chrome");
    EXPECT_EQ(AppProfileRegistry::dedicatedRuntimeHostBundleIds().size(), 10u);
    EXPECT_EQ(appRuntimeSupportMode("dedicatedIntegration"), AppRuntimeSupportMode::dedicatedIntegration);
    EXPECT_EQ(appRuntimeSupportMode("Unsupported"), std::nullopt);
}

TEST(AppProfileRegistry, AnExactPatternWinsOverEveryPrefixAndALongerPrefixOverAShorter) {
    auto profile = [](RuntimeHostID id, BundleIdPattern pattern) {
        return RuntimeHostProfile{.id = id, .bundleIdPattern = std::move(pattern), .displayName = std::string(name(id)), .runtimeSupportMode = AppRuntimeSupportMode::dedicatedIntegration};
    };
    const RuntimeHostProfileLookup lookup({
        profile(RuntimeHostID::chrome, BundleIdPattern::prefix("com.google.")),
        profile(RuntimeHostID::safari, BundleIdPattern::prefix("com.google.Chrome")),
        profile(RuntimeHostID::slack, BundleIdPattern::exact("com.google.Chrome.canary")),
        profile(RuntimeHostID::notes, BundleIdPattern::prefix("com.google.Chrom")),
    });
    auto idOf = [&](std::string_view bundle) {
        const auto* match = lookup.match(bundle);
        return match ? match->id : RuntimeHostID::unknown;
    };
    EXPECT_EQ(idOf("com.google.Chrome.canary"), RuntimeHostID::slack);
    EXPECT_EQ(idOf("com.google.Chrome.beta"), RuntimeHostID::safari);
    EXPECT_EQ(idOf("com.google.Chromium"), RuntimeHostID::notes);
    EXPECT_EQ(idOf("com.google.Drive"), RuntimeHostID::chrome);
    EXPECT_EQ(idOf("com.apple.Safari"), RuntimeHostID::unknown);
}

TEST(AppProfileRegistry, IntegrationsAreListedByDisplayName) {
    std::vector<std::string> names;
    for (const auto& integration : AppProfileRegistry::supportedIntegrations()) names.push_back(integration.displayName);
    EXPECT_THAT(names, ElementsAre("ChatGPT", "ChatGPT in Chrome", "ChatGPT in Safari", "Claude", "Codex", "Gmail in Chrome",
                                   "Gmail in Safari", "Google Docs in Chrome", "Google Docs in Safari", "Messages",
                                   "Microsoft Outlook", "Microsoft Teams", "Notes", "Slack", "WhatsApp"));
}

// The runtimes match and name their apps by the supported-app table's hosts; the input gateway asks
// the registry. Both must agree on every host, and every app lives in a host the registry knows.
TEST(AppProfileRegistry, EveryHostOfTheTableNamesItsProfile) {
    const std::vector<std::tuple<std::string_view, std::string_view, RuntimeHostID>> hosts{
        {"com.tinyspeck.slackmacgap", "Slack", RuntimeHostID::slack},
        {"com.microsoft.teams2", "Microsoft Teams", RuntimeHostID::teams},
        {"com.apple.MobileSMS", "Messages", RuntimeHostID::messages},
        {"com.apple.Notes", "Notes", RuntimeHostID::notes},
        {"com.openai.codex", "ChatGPT", RuntimeHostID::openAIDesktop},
        {"com.anthropic.claudefordesktop", "Claude", RuntimeHostID::claude},
        {"net.whatsapp.WhatsApp", "WhatsApp", RuntimeHostID::whatsApp},
        {"com.microsoft.Outlook", "Microsoft Outlook", RuntimeHostID::outlook},
        {"com.google.Chrome", "Google Chrome", RuntimeHostID::chrome},
        {"com.apple.Safari", "Safari", RuntimeHostID::safari},
    };
    std::set<std::string> bundles;
    for (const auto& [bundle, displayName, id] : hosts) {
        const auto& profile = AppProfileRegistry::runtimeHostProfile(std::string(bundle));
        EXPECT_EQ(profile.id, id) << bundle;
        EXPECT_EQ(profile.displayName, displayName) << bundle;
        EXPECT_EQ(runtimeHost(id).bundleId, bundle);
        bundles.insert(std::string(bundle));
    }
    EXPECT_EQ(bundles, AppProfileRegistry::dedicatedRuntimeHostBundleIds());
    EXPECT_EQ(runtimeHosts().size(), hosts.size());
    for (const SupportedApp& app : supportedApps()) {
        EXPECT_EQ(AppProfileRegistry::runtimeHostProfile(std::string(app.bundleId())).id, app.host) << app.id;
    }
    EXPECT_EQ(supportedApp("google-docs-safari").displayName, "Google Docs in Safari");
}

// One row per integration: the list the person sees is the table's, and the browsers' and the
// OpenAI desktop app's rows share their host's bundle identifier.
TEST(SupportedApps, EachRowIsAnIntegrationOfItsHost) {
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> rows{
        {"slack", "com.tinyspeck.slackmacgap", "slack.nativeMac"},
        {"teams", "com.microsoft.teams2", "teams.nativeMac"},
        {"messages", "com.apple.MobileSMS", "messages.nativeMac"},
        {"notes", "com.apple.Notes", "notes.nativeMac"},
        {"codex-desktop", "com.openai.codex", "codex.nativeMac"},
        {"chatgpt-desktop", "com.openai.codex", "chatgpt.unifiedDesktop.nativeMac"},
        {"claude", "com.anthropic.claudefordesktop", "claude.nativeMac"},
        {"chatgpt-chrome", "com.google.Chrome", "chatgpt.chrome.browser"},
        {"chatgpt-safari", "com.apple.Safari", "chatgpt.safari.browser"},
        {"whatsapp", "net.whatsapp.WhatsApp", "whatsapp.nativeMac"},
        {"outlook", "com.microsoft.Outlook", "outlook.nativeMac"},
        {"google-docs-chrome", "com.google.Chrome", "googleDocs.chrome"},
        {"google-docs-safari", "com.apple.Safari", "googleDocs.safari"},
        {"gmail-chrome", "com.google.Chrome", "gmail.chrome.browser"},
        {"gmail-safari", "com.apple.Safari", "gmail.safari.browser"},
    };
    ASSERT_EQ(supportedApps().size(), rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto& [id, bundle, runtimeAdapterID] = rows[row];
        const SupportedApp& app = supportedApps()[row];
        EXPECT_EQ(app.id, id) << "row " << row;
        EXPECT_EQ(app.bundleId(), bundle) << id;
        EXPECT_EQ(app.runtimeAdapterID, runtimeAdapterID) << id;
        EXPECT_EQ(&supportedApp(id), &app) << id;
        EXPECT_NE(app.makeApp, nullptr) << id;
    }

    std::set<std::tuple<std::string, std::string, RuntimeHostID>> integrations;
    for (const auto& integration : AppProfileRegistry::supportedIntegrations()) {
        integrations.emplace(integration.id, integration.displayName, integration.runtimeHostID);
    }
    std::set<std::tuple<std::string, std::string, RuntimeHostID>> table;
    for (const SupportedApp& app : supportedApps()) table.emplace(app.id, app.displayName, app.host);
    EXPECT_EQ(integrations, table);
}

// The hosts are the rows' own: the table is installed once, and two rows of one host name it alike.
TEST(SupportedAppsDeathTest, ASecondTableOrAHostNamedTwoWaysStopsTheProcess) {
    std::vector<SupportedApp> table = supportedApps();
    EXPECT_DEATH(installSupportedApps(table), "a second table installed");
    table[1].hostBundleId = table[0].hostBundleId;
    EXPECT_DEATH(installSupportedApps(table), "host named differently by two rows: teams");
}

}  // namespace
}  // namespace corvaline
