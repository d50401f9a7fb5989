#pragma once

// The catalog behind the settings window's Apps page: the supported integrations of the
// registry as display rows, each with its host application's icon when the host is present.
// Main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Services/Support/SupportReportDraft.h"

namespace corvaline {

struct AppCompatibilityRowPresentation {
    std::string id;
    std::string displayName;
    std::string hostDisplayName;
    std::string hostBundleId;
    // The workspace's icon of the host application; absent when the host is not installed.
    std::optional<std::string> hostIcon;

    bool operator==(const AppCompatibilityRowPresentation&) const = default;
};

class AppCompatibilityCatalogServing {
public:
    virtual ~AppCompatibilityCatalogServing() = default;
    // The rows in display order.
    virtual std::vector<AppCompatibilityRowPresentation> rowPresentations() = 0;
};

// Application lookup and icons, as the catalog needs them from the workspace.
class AppCatalogWorkspace {
public:
    virtual ~AppCatalogWorkspace() = default;
    // The location of the application with that bundle identifier, absent when there is none.
    virtual std::optional<std::string> urlForApplication(std::string_view bundleId) = 0;
    // The icon of the file at `path`.
    virtual std::string icon(std::string_view path) = 0;
};

// The desktop's applications: bundle identifier to bundle location and icon.
std::unique_ptr<AppCatalogWorkspace> makeDesktopAppCatalogWorkspace();

class AppCompatibilityCatalogService final : public AppCompatibilityCatalogServing {
public:
    // Null `workspace`: the desktop's.
    explicit AppCompatibilityCatalogService(std::unique_ptr<AppCatalogWorkspace> workspace = nullptr);

    std::vector<AppCompatibilityRowPresentation> rowPresentations() override;

private:
    // Absent: the host was not found (remembered, so it is not looked up again).
    using CachedIcon = std::optional<std::string>;

    std::optional<std::string> icon(const std::string& hostBundleId);

    std::map<std::string, CachedIcon, std::less<>> cache_;
    std::unique_ptr<AppCatalogWorkspace> workspace_;
};

// The Apps page's rows, fixed when it is made, and the filter over them.
class AppCompatibilityViewModel final {
public:
    explicit AppCompatibilityViewModel(std::vector<AppCompatibilityRowPresentation> rows);

    const std::vector<AppCompatibilityRowPresentation>& rows() const { return rows_; }

    // The rows whose display name, host name or host bundle identifier contains the search
    // text (trimmed, case-insensitive), in order; all rows for an empty or blank search.
    std::vector<AppCompatibilityRowPresentation> filteredRows(std::string_view searchText) const;
    // What the list says when the filter keeps no row (decided on the untrimmed text).
    static std::string_view emptyListMessage(std::string_view searchText);

private:
    std::vector<AppCompatibilityRowPresentation> rows_;
};

// The page-local state of the Apps page: the search, the one expanded row, and the report
// draft a row hands over.
class AppCompatibilityPaneModel final {
public:
    explicit AppCompatibilityPaneModel(std::vector<AppCompatibilityRowPresentation> rows);

    const AppCompatibilityViewModel& viewModel() const { return viewModel_; }
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text) { searchText_ = std::move(text); }
    std::vector<AppCompatibilityRowPresentation> visibleRows() const { return viewModel_.filteredRows(searchText_); }

    const std::optional<std::string>& expandedProfileID() const { return expandedProfileID_; }
    bool isExpanded(std::string_view id) const { return expandedProfileID_ == id; }
    // Expands the row, or collapses it when it was the expanded one.
    void toggle(const std::string& id);

    // "Corvaline has a dedicated <name> integration in <host>."
    static std::string detailText(const AppCompatibilityRowPresentation& row);
    // The draft of an issue report about the row's app, without counters.
    static SupportReportDraft reportDraft(const AppCompatibilityRowPresentation& row);

private:
    AppCompatibilityViewModel viewModel_;
    std::string searchText_;
    std::optional<std::string> expandedProfileID_;
};

}  // namespace corvaline
