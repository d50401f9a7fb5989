#pragma once

// The settings window's Apps page, without the toolkit: the supported apps over the catalog,
// the search that filters them, the one expanded row with its detail line, and Report Issue,
// which hands a draft to the report form through AppState. The page is made afresh on every
// visit, so each starts with an empty search, no expanded row and a fresh catalog lookup.
//
//     AppCompatibilityPane page(appState);               // the desktop's catalog
//     page.setSearchText("chrome");
//     page.toggle("gmail-chrome");                       // expands it; again collapses it
//     page.reportIssue("gmail-chrome");                  // appState's pending draft
//
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Services/AppCatalog/AppCompatibilityCatalogService.h"
#include "Application/UI/ViewColor.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class AppState;

// One entry of the list as the page draws it.
struct AppCompatibilityRowEntry {
    static constexpr std::string_view badgeText = "Supported";
    static constexpr std::string_view chevronSymbol = "chevron.right";
    // Drawn when the host application is not installed.
    static constexpr std::string_view missingIconSymbol = "app";
    static constexpr std::string_view reportButtonTitle = "Report Issue";
    static constexpr std::string_view reportButtonSymbol = "exclamationmark.bubble";

    AppCompatibilityRowPresentation row{};
    bool isExpanded = false;

    ViewColor badgeTint() const { return ViewColor::green(); }
    double chevronRotationDegrees() const { return isExpanded ? 90 : 0; }
    std::string_view accessibilityValue() const { return isExpanded ? "Expanded" : "Collapsed"; }
    // The detail line under an expanded row; absent while collapsed.
    std::optional<std::string> detailText() const;
    bool operator==(const AppCompatibilityRowEntry&) const = default;
};

class AppCompatibilityPane final {
public:
    static constexpr std::string_view title = "Apps";
    static constexpr std::string_view subtitle = "Supported app integrations and issue reporting.";
    static constexpr std::string_view searchSectionTitle = "Search";
    static constexpr std::string_view searchPlaceholder = "Search supported apps";
    static constexpr std::string_view listSectionTitle = "Supported Apps";
    static constexpr std::string_view listSectionFooter = "Corvaline enters the autocomplete pipeline only in these apps.";
    static constexpr double expansionAnimationSeconds = 0.15;

    // Null `catalogService`: a catalog service over the desktop's workspace, kept with the page.
    explicit AppCompatibilityPane(std::shared_ptr<AppState> appState,
                                  std::shared_ptr<AppCompatibilityCatalogServing> catalogService = nullptr);
    AppCompatibilityPane(const AppCompatibilityPane&) = delete;
    AppCompatibilityPane& operator=(const AppCompatibilityPane&) = delete;

    // Fires before the search or the expansion changes.
    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }

    const AppCompatibilityPaneModel& model() const { return model_; }
    const std::string& searchText() const { return model_.searchText(); }
    void setSearchText(std::string text);
    // Expands the row, collapsing any other; collapses it when it was the expanded one.
    void toggle(const std::string& id);

    // The rows the search keeps, in order.
    std::vector<AppCompatibilityRowEntry> entries() const;
    // What the list says instead of rows; absent while the search keeps at least one.
    std::optional<std::string_view> emptyListMessage() const;

    // Stores the draft of an issue report about the row's app in AppState; the settings window
    // then opens the report form, which takes it. Unknown ids do nothing.
    void reportIssue(const std::string& id);

private:
    std::shared_ptr<AppState> appState_;
    std::shared_ptr<AppCompatibilityCatalogServing> catalogService_;
    ObjectWillChange objectWillChange_;
    AppCompatibilityPaneModel model_;
};

}  // namespace corvaline
