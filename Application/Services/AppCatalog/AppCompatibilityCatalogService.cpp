#include "Application/Services/AppCatalog/AppCompatibilityCatalogService.h"

#include "Application/AppCatalog/Registry/AppProfileRegistry.h"
#include "Application/Services/Support/SupportReportService.h"
#include "Diagnostics/DevelopmentDiagnostics.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline {

namespace {

class DesktopAppCatalogWorkspace final : public AppCatalogWorkspace {
public:
    std::optional<std::string> urlForApplication(std::string_view bundleId) override {
        for (const desktop::RunningApplication& application : desktop::Workspace::runningApplications()) {
            if (application.bundleIdentifier == bundleId && application.bundleLocation) {
                return application.bundleLocation;
            }
        }
        return std::nullopt;
    }

    std::string icon(std::string_view path) override {
        for (const desktop::RunningApplication& application : desktop::Workspace::runningApplications()) {
            if (application.bundleLocation == path && application.iconName) return *application.iconName;
        }
        // A bundle without an icon of its own shows the generic application icon.
        return "application";
    }
};

bool containsIgnoringCase(std::string_view text, std::string_view loweredQuery) {
    return text::lowercased(text).find(loweredQuery) != std::string::npos;
}

}  // namespace

std::unique_ptr<AppCatalogWorkspace> makeDesktopAppCatalogWorkspace() {
    return std::make_unique<DesktopAppCatalogWorkspace>();
}

AppCompatibilityCatalogService::AppCompatibilityCatalogService(std::unique_ptr<AppCatalogWorkspace> workspace)
    : workspace_(workspace ? std::move(workspace) : makeDesktopAppCatalogWorkspace()) {}

std::vector<AppCompatibilityRowPresentation> AppCompatibilityCatalogService::rowPresentations() {
    std::vector<AppCompatibilityRowPresentation> rows;
    for (const SupportedIntegrationProfile& profile : AppProfileRegistry::supportedIntegrations()) {
        std::string hostDisplayName = "Unknown App";
        std::string hostBundleId;
        if (profile.runtimeHostID != RuntimeHostID::unknown) {
            const RuntimeHostProfile& host = AppProfileRegistry::runtimeHostProfile(profile.runtimeHostID);
            if (host.id == profile.runtimeHostID) {
                hostDisplayName = host.displayName;
                if (const auto* exact = host.bundleIdPattern.as<BundleIdPattern::Exact>()) {
                    hostBundleId = exact->bundleId;
                } else if (const auto* prefix = host.bundleIdPattern.as<BundleIdPattern::Prefix>()) {
                    hostBundleId = prefix->bundleIdPrefix;
                }
            }
        }
        std::optional<std::string> hostIcon = icon(hostBundleId);
        rows.push_back({.id = profile.id,
                        .displayName = profile.displayName,
                        .hostDisplayName = std::move(hostDisplayName),
                        .hostBundleId = std::move(hostBundleId),
                        .hostIcon = std::move(hostIcon)});
    }
    return rows;
}

std::optional<std::string> AppCompatibilityCatalogService::icon(const std::string& hostBundleId) {
    if (auto cached = cache_.find(hostBundleId); cached != cache_.end()) return cached->second;
    CachedIcon found;
    if (std::optional<std::string> location = workspace_->urlForApplication(hostBundleId)) {
        found = workspace_->icon(*location);
    }
    cache_.emplace(hostBundleId, found);
    return found;
}

AppCompatibilityViewModel::AppCompatibilityViewModel(std::vector<AppCompatibilityRowPresentation> rows)
    : rows_(std::move(rows)) {}

std::vector<AppCompatibilityRowPresentation> AppCompatibilityViewModel::filteredRows(std::string_view searchText) const {
    std::string_view query = text::trimmingWhiteSpaceAndNewlines(searchText);
    if (query.empty()) return rows_;
    std::string lowered = text::lowercased(query);
    std::vector<AppCompatibilityRowPresentation> kept;
    for (const AppCompatibilityRowPresentation& row : rows_) {
        if (containsIgnoringCase(row.displayName, lowered) || containsIgnoringCase(row.hostDisplayName, lowered) ||
            containsIgnoringCase(row.hostBundleId, lowered)) {
            kept.push_back(row);
        }
    }
    return kept;
}

std::string_view AppCompatibilityViewModel::emptyListMessage(std::string_view searchText) {
    return searchText.empty() ? "No supported apps configured." : "No supported apps match your search.";
}

AppCompatibilityPaneModel::AppCompatibilityPaneModel(std::vector<AppCompatibilityRowPresentation> rows)
    : viewModel_(std::move(rows)) {}

void AppCompatibilityPaneModel::toggle(const std::string& id) {
    if (expandedProfileID_ == id) {
        expandedProfileID_.reset();
    } else {
        expandedProfileID_ = id;
    }
}

std::string AppCompatibilityPaneModel::detailText(const AppCompatibilityRowPresentation& row) {
    return "Corvaline has a dedicated " + row.displayName + " integration in " + row.hostDisplayName + ".";
}

SupportReportDraft AppCompatibilityPaneModel::reportDraft(const AppCompatibilityRowPresentation& row) {
    SupportReportDraft draft;
    draft.appName = row.displayName;
    draft.bundleId = row.hostBundleId;
    draft.macOSVersion = SupportReportService::operatingSystemVersion();
    draft.corvalineVersion = SupportReportService::appVersion();
    draft.autocompleteHealthSummary =
        DevelopmentDiagnostics::shared().productAutocompleteHealthSummary(row.hostBundleId);
    return draft;
}

}  // namespace corvaline
