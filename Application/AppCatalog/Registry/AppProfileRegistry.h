#pragma once

// The fixed catalogue of the applications Corvaline serves: which runtime host a bundle
// identifier belongs to and whether it has dedicated support, and which integrations exist.
// A runtime host is an application process the system attaches to; an integration is a product
// the person sees in the list. Several integrations can share one host (each browser carries
// Gmail, Google Docs and ChatGPT). The hosts and the integrations are the rows of the
// supported-app table (Application/AppCatalog/SupportedApps.h). Constant tables; any thread.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

enum class RuntimeHostID { unknown,
                           slack,
                           teams,
                           messages,
                           notes,
                           openAIDesktop,
                           claude,
                           whatsApp,
                           outlook,
                           chrome,
                           safari };

std::string_view name(RuntimeHostID id);

struct BundleIdPattern {
    // The bundle identifier must equal the string.
    struct Exact {
        std::string bundleId;
        bool operator==(const Exact&) const = default;
    };
    // The bundle identifier must start with the string.
    struct Prefix {
        std::string bundleIdPrefix;
        bool operator==(const Prefix&) const = default;
    };

    CaseVariant<Exact, Prefix> value;

    static BundleIdPattern exact(std::string bundleId);
    static BundleIdPattern prefix(std::string bundleIdPrefix);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const BundleIdPattern&) const = default;
};
extern template class CaseVariant<BundleIdPattern::Exact, BundleIdPattern::Prefix>;

enum class AppRuntimeSupportMode { dedicatedIntegration,
                                   unsupported };

std::string_view name(AppRuntimeSupportMode mode);
// Exactly the two case names; absent for anything else.
std::optional<AppRuntimeSupportMode> appRuntimeSupportMode(std::string_view rawValue);

struct RuntimeHostProfile {
    RuntimeHostID id = RuntimeHostID::unknown;
    BundleIdPattern bundleIdPattern = BundleIdPattern::exact("");
    std::string displayName;
    AppRuntimeSupportMode runtimeSupportMode = AppRuntimeSupportMode::unsupported;
    bool operator==(const RuntimeHostProfile&) const = default;
};

struct SupportedIntegrationProfile {
    std::string id;
    std::string displayName;
    RuntimeHostID runtimeHostID = RuntimeHostID::unknown;
    bool operator==(const SupportedIntegrationProfile&) const = default;
};

// Finds the row of a bundle identifier in a profile table: an exact pattern first, else the
// longest prefix (equal lengths in table order). Immutable once built.
class RuntimeHostProfileLookup final {
public:
    explicit RuntimeHostProfileLookup(std::vector<RuntimeHostProfile> profiles);

    const std::vector<RuntimeHostProfile>& profiles() const { return profiles_; }
    // The matching profile; null when none matches.
    const RuntimeHostProfile* match(std::string_view bundleId) const;

private:
    std::vector<RuntimeHostProfile> profiles_;
    std::map<std::string, size_t, std::less<>> exact_;
    std::vector<std::pair<std::string, size_t>> prefixes_;
};

class AppProfileRegistry final {
public:
    AppProfileRegistry() = delete;

    // The matching profile, else the default one. An exact pattern wins over any prefix, a longer
    // prefix over a shorter; the comparison is byte-exact and case-sensitive.
    static const RuntimeHostProfile& runtimeHostProfile(const std::optional<std::string>& bundleId);
    // The profile with that id; the default profile for `unknown`.
    static const RuntimeHostProfile& runtimeHostProfile(RuntimeHostID id);
    // "Unknown App", unsupported.
    static const RuntimeHostProfile& defaultRuntimeHostProfile();
    // Whether a profile matches and has dedicated support.
    static bool hasKnownRuntimeHost(const std::optional<std::string>& bundleId);
    // The exact bundle identifiers of the supported hosts (prefix patterns are not listed).
    static std::set<std::string> dedicatedRuntimeHostBundleIds();
    // Sorted by display name, in plain string order.
    static std::vector<SupportedIntegrationProfile> supportedIntegrations();
};

}  // namespace corvaline
