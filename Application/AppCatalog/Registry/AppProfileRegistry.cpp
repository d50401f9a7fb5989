#include "Application/AppCatalog/Registry/AppProfileRegistry.h"

#include "Application/AppCatalog/SupportedApps.h"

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

std::vector<RuntimeHostProfile> hostProfiles() {
    std::vector<RuntimeHostProfile> profiles;
    for (const RuntimeHost& host : runtimeHosts()) {
        profiles.push_back(RuntimeHostProfile{.id = host.id,
                                              .bundleIdPattern = BundleIdPattern::exact(std::string(host.bundleId)),
                                              .displayName = std::string(host.displayName),
                                              .runtimeSupportMode = AppRuntimeSupportMode::dedicatedIntegration});
    }
    return profiles;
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

    // The hosts and the integrations are the supported-app table's.
    Catalogue() : lookup(hostProfiles()) {
        defaultProfile = RuntimeHostProfile{.id = RuntimeHostID::unknown,
                                            .bundleIdPattern = BundleIdPattern::exact(""),
                                            .displayName = "Unknown App",
                                            .runtimeSupportMode = AppRuntimeSupportMode::unsupported};
        for (const SupportedApp& app : supportedApps()) {
            integrations.push_back({std::string(app.id), std::string(app.displayName), app.host});
        }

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

BundleIdPattern BundleIdPattern::exact(std::string bundleId) { return {Exact{std::move(bundleId)}}; }

BundleIdPattern BundleIdPattern::prefix(std::string bundleIdPrefix) { return {Prefix{std::move(bundleIdPrefix)}}; }

template class CaseVariant<BundleIdPattern::Exact, BundleIdPattern::Prefix>;

}  // namespace corvaline
