#include "Application/AppCatalog/Registry/AppProfileRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace corvaline {

std::string_view name(RuntimeHostID id) {
    switch (id) {
        case RuntimeHostID::unknown: return "unknown";
        case RuntimeHostID::slack: return "slack";
        case RuntimeHostID::teams: return "teams";
        case RuntimeHostID::messages: return "messages";
        case RuntimeHostID::notes: return "notes";
        case RuntimeHostID::openAIDesktop: return "openAIDesktop";
        case RuntimeHostID::claude: return "claude";
        case RuntimeHostID::whatsApp: return "whatsApp";
        case RuntimeHostID::outlook: return "outlook";
        case RuntimeHostID::chrome: return "chrome";
        case RuntimeHostID::safari: return "safari";
    }
    return "unknown";
}

std::string_view name(AppRuntimeSupportMode mode) {
    return mode == AppRuntimeSupportMode::dedicatedIntegration ? "dedicatedIntegration" : "unsupported";
}

std::optional<AppRuntimeSupportMode> appRuntimeSupportMode(std::string_view rawValue) {
    if (rawValue == "dedicatedIntegration") return AppRuntimeSupportMode::dedicatedIntegration;
    if (rawValue == "unsupported") return AppRuntimeSupportMode::unsupported;
    return std::nullopt;
}

namespace {

RuntimeHostProfile dedicated(RuntimeHostID id, std::string bundleId, std::string displayName) {
    return RuntimeHostProfile{.id = id,
                              .bundleIdPattern = BundleIdPattern::exact(std::move(bundleId)),
                              .displayName = std::move(displayName),
                              .runtimeSupportMode = AppRuntimeSupportMode::dedicatedIntegration};
}

[[noreturn]] void invalidCatalogue(const char* what) {
    std::fprintf(stderr, "AppProfileRegistry: %s\n", what);
    std::abort();
}

struct Catalogue {
    RuntimeHostProfileLookup lookup;
    RuntimeHostProfile defaultProfile;
    std::vector<SupportedIntegrationProfile> integrations;
    std::map<RuntimeHostID, size_t> byID;

    Catalogue()
        : lookup({
              dedicated(RuntimeHostID::slack, "com.tinyspeck.slackmacgap", "Slack"),
              dedicated(RuntimeHostID::teams, "com.microsoft.teams2", "Microsoft Teams"),
              dedicated(RuntimeHostID::messages, "com.apple.MobileSMS", "Messages"),
              dedicated(RuntimeHostID::notes, "com.apple.Notes", "Notes"),
              dedicated(RuntimeHostID::openAIDesktop, "com.openai.codex", "ChatGPT"),
              dedicated(RuntimeHostID::claude, "com.anthropic.claudefordesktop", "Claude"),
              dedicated(RuntimeHostID::whatsApp, "net.whatsapp.WhatsApp", "WhatsApp"),
              dedicated(RuntimeHostID::outlook, "com.microsoft.Outlook", "Microsoft Outlook"),
              dedicated(RuntimeHostID::chrome, "com.google.Chrome", "Google Chrome"),
              dedicated(RuntimeHostID::safari, "com.apple.Safari", "Safari"),
          }) {
        defaultProfile = RuntimeHostProfile{.id = RuntimeHostID::unknown,
                                            .bundleIdPattern = BundleIdPattern::exact(""),
                                            .displayName = "Unknown App",
                                            .runtimeSupportMode = AppRuntimeSupportMode::unsupported};
        integrations = {
            {"slack", "Slack", RuntimeHostID::slack},
            {"teams", "Microsoft Teams", RuntimeHostID::teams},
            {"messages", "Messages", RuntimeHostID::messages},
            {"notes", "Notes", RuntimeHostID::notes},
            {"chatgpt-desktop", "ChatGPT", RuntimeHostID::openAIDesktop},
            {"codex-desktop", "Codex", RuntimeHostID::openAIDesktop},
            {"claude", "Claude", RuntimeHostID::claude},
            {"whatsapp", "WhatsApp", RuntimeHostID::whatsApp},
            {"outlook", "Microsoft Outlook", RuntimeHostID::outlook},
            {"gmail-chrome", "Gmail in Chrome", RuntimeHostID::chrome},
            {"google-docs-chrome", "Google Docs in Chrome", RuntimeHostID::chrome},
            {"chatgpt-chrome", "ChatGPT in Chrome", RuntimeHostID::chrome},
            {"gmail-safari", "Gmail in Safari", RuntimeHostID::safari},
            {"google-docs-safari", "Google Docs in Safari", RuntimeHostID::safari},
            {"chatgpt-safari", "ChatGPT in Safari", RuntimeHostID::safari},
        };

        const auto& profiles = lookup.profiles();
        for (size_t row = 0; row < profiles.size(); ++row) {
            if (!byID.emplace(profiles[row].id, row).second) invalidCatalogue("duplicate host id");
        }
        std::set<std::string> integrationIDs;
        for (const auto& integration : integrations) {
            if (integration.id.empty() || !integrationIDs.insert(integration.id).second) {
                invalidCatalogue("integration id empty or duplicate");
            }
            auto host = byID.find(integration.runtimeHostID);
            if (host == byID.end() ||
                profiles[host->second].runtimeSupportMode != AppRuntimeSupportMode::dedicatedIntegration) {
                invalidCatalogue("integration without a supported host");
            }
        }
    }
};

// Built on first use; a function-local static is safe when that happens on several threads.
const Catalogue& catalogue() {
    static const Catalogue* const instance = new Catalogue();
    return *instance;
}

}  // namespace

RuntimeHostProfileLookup::RuntimeHostProfileLookup(std::vector<RuntimeHostProfile> profiles)
    : profiles_(std::move(profiles)) {
    for (size_t row = 0; row < profiles_.size(); ++row) {
        const auto& pattern = profiles_[row].bundleIdPattern;
        if (const auto* exactPattern = pattern.as<BundleIdPattern::Exact>()) {
            if (!exact_.emplace(exactPattern->bundleId, row).second) invalidCatalogue("duplicate exact pattern");
        } else {
            prefixes_.emplace_back(pattern.as<BundleIdPattern::Prefix>()->bundleIdPrefix, row);
        }
    }
    // Bundle identifiers are ASCII, so bytes are characters.
    std::stable_sort(prefixes_.begin(), prefixes_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

const RuntimeHostProfile* RuntimeHostProfileLookup::match(std::string_view bundleId) const {
    if (auto found = exact_.find(bundleId); found != exact_.end()) return &profiles_[found->second];
    for (const auto& [prefix, row] : prefixes_) {
        if (bundleId.starts_with(prefix)) return &profiles_[row];
    }
    return nullptr;
}

const RuntimeHostProfile& AppProfileRegistry::runtimeHostProfile(const std::optional<std::string>& bundleId) {
    const auto& tables = catalogue();
    if (!bundleId) return tables.defaultProfile;
    const auto* profile = tables.lookup.match(*bundleId);
    return profile ? *profile : tables.defaultProfile;
}

const RuntimeHostProfile& AppProfileRegistry::runtimeHostProfile(RuntimeHostID id) {
    const auto& tables = catalogue();
    auto found = tables.byID.find(id);
    return found == tables.byID.end() ? tables.defaultProfile : tables.lookup.profiles()[found->second];
}

const RuntimeHostProfile& AppProfileRegistry::defaultRuntimeHostProfile() { return catalogue().defaultProfile; }

bool AppProfileRegistry::hasKnownRuntimeHost(const std::optional<std::string>& bundleId) {
    if (!bundleId) return false;
    const auto* profile = catalogue().lookup.match(*bundleId);
    return profile && profile->runtimeSupportMode == AppRuntimeSupportMode::dedicatedIntegration;
}

std::set<std::string> AppProfileRegistry::dedicatedRuntimeHostBundleIds() {
    std::set<std::string> bundleIds;
    for (const auto& profile : catalogue().lookup.profiles()) {
        const auto* exactPattern = profile.bundleIdPattern.as<BundleIdPattern::Exact>();
        if (exactPattern && profile.runtimeSupportMode == AppRuntimeSupportMode::dedicatedIntegration) {
            bundleIds.insert(exactPattern->bundleId);
        }
    }
    return bundleIds;
}

std::vector<SupportedIntegrationProfile> AppProfileRegistry::supportedIntegrations() {
    auto integrations = catalogue().integrations;
    std::stable_sort(integrations.begin(), integrations.end(),
                     [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    return integrations;
}

}  // namespace corvaline
