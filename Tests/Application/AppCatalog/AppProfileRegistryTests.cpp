// The supported-app catalogue: which host a bundle identifier belongs to, and the integrations.

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/AppCatalog/Registry/AppProfileRegistry.h"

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
        return RuntimeHostProfile{.id = id, .bundleIdPattern = std::move(pattern), .displayName = std::string(name(id)),
                                  .runtimeSupportMode = AppRuntimeSupportMode::dedicatedIntegration};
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

// The runtimes match and name their apps by the identities; the input gateway asks the registry.
// Both must agree on every host.
TEST(AppProfileRegistry, EveryHostIdentityNamesItsProfile) {
    const std::vector<std::tuple<std::string_view, std::string_view, RuntimeHostID>> identities{
        {SlackAppIdentity::bundleId, SlackAppIdentity::displayName, RuntimeHostID::slack},
        {TeamsAppIdentity::bundleId, TeamsAppIdentity::displayName, RuntimeHostID::teams},
        {MessagesAppIdentity::bundleId, MessagesAppIdentity::displayName, RuntimeHostID::messages},
        {NotesAppIdentity::bundleId, NotesAppIdentity::displayName, RuntimeHostID::notes},
        {OpenAIDesktopAppIdentity::bundleId, OpenAIDesktopAppIdentity::displayName, RuntimeHostID::openAIDesktop},
        {ClaudeAppIdentity::bundleId, ClaudeAppIdentity::displayName, RuntimeHostID::claude},
        {WhatsAppAppIdentity::bundleId, WhatsAppAppIdentity::displayName, RuntimeHostID::whatsApp},
        {OutlookAppIdentity::bundleId, OutlookAppIdentity::displayName, RuntimeHostID::outlook},
        {ChromeHostAppIdentity::bundleId, ChromeHostAppIdentity::displayName, RuntimeHostID::chrome},
        {SafariHostAppIdentity::bundleId, SafariHostAppIdentity::displayName, RuntimeHostID::safari},
    };
    std::set<std::string> bundles;
    for (const auto& [bundle, displayName, id] : identities) {
        const auto& profile = AppProfileRegistry::runtimeHostProfile(std::string(bundle));
        EXPECT_EQ(profile.id, id) << bundle;
        EXPECT_EQ(profile.displayName, displayName) << bundle;
        bundles.insert(std::string(bundle));
    }
    EXPECT_EQ(bundles, AppProfileRegistry::dedicatedRuntimeHostBundleIds());
    EXPECT_EQ(GoogleDocsSafariAppIdentity::displayName, "Google Docs in Safari");
}

}  // namespace
}  // namespace corvaline
